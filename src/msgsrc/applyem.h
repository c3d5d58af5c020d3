// Applying the queued option changes to a message source file.
#pragma once

#include "msgsrc/optblock.h"
#include "msgsrc/sink.h"

namespace msgsrc {

// False when the file could not be opened, so nothing was applied (the batch
// is released all the same).
bool applyem(const char* path);

// The copy loop of a rewrite: every block of the source in (a reader that
// does not hold its pieces), the queued changes applied, in written form into
// out, and whatever followed the last block. applyem runs it with the new file
// (the temporary file, or a dry run's preview) as out; a check can run it with
// a sink of its own (loadlangs first, as applyem does).
void copy_blocks(BlockReader& in, Sink out);

// How the rewrite names a failed read of its source.
[[noreturn]] void cant_read(const std::string& path);

}  // namespace msgsrc
