// Applying the queued option changes to a message source file.
#pragma once

#include "msgsrc/optblock.h"
#include "msgsrc/sink.h"

namespace msgsrc {

// False when the file could not be opened, so nothing was applied (the batch
// is released all the same). A file that another program replaced or changed
// since this run's last rewrite of it, or while this one read it, ends the run
// through fatal, its change kept.
bool applyem(const char* path);

// The copy loop of a rewrite: every block of the source in (a reader that
// does not hold its pieces), the queued changes applied, in written form into
// out, and whatever followed the last block. applyem runs it with the new file
// (the temporary file, or a dry run's preview) as out; a check can run it with
// a sink of its own (loadlangs first, as applyem does).
void copy_blocks(BlockReader& in, Sink out);

// How the rewrite names a failed read of its source.
[[noreturn]] void cant_read(const std::string& path);

// For tests: forgets the file the last rewrite left.
void reset_applyem();

}  // namespace msgsrc
