// Applying the queued option changes to a message source file.
#pragma once

namespace msgsrc {

// False when the file could not be opened, so nothing was applied (the batch
// is released all the same).
bool applyem(const char* path);

}  // namespace msgsrc
