// Applying the queued option changes to a message source file.
#pragma once

namespace msgsrc {

void applyem(const char* path);

}  // namespace msgsrc
