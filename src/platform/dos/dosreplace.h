// Replacing a whole file so that a reader, or a run that is killed, finds the
// old contents or the new, never a part of either: the bytes go into a
// scratch file beside the target, which is moved over the name. A stream
// (dos_freplace) for files written a piece at a time, or one call with the
// whole contents that also forces the new file and the directory to disk
// (dos_write_replacing). The scratch file is noted for
// the endings (cleanup.h) from the moment it exists, so a failure or an end
// signal removes it; only a kill that allows no handler (SIGKILL, a power cut)
// can leave it behind, and never in the target's place.
#pragma once

#include <cstddef>

#include "platform/dos/dosfile.h"

namespace platform {

// Opens a stream whose bytes take the place of path's file as a whole, for a
// file that others may read at any moment: they go to a scratch file beside
// it (the first free REPLnnnn.$$$ of its directory, the run's scratch file
// until then, with the old file's permission bits and, where the run may, its
// owner and group), which dos_fcommit moves over the name. A reader, a crash,
// a full disk or a kill thus sees the old file or the new one, never a mix. A
// hard link under the name is replaced, not written through: the file's
// other names keep the old contents. A symbolic link (ELOOP), a directory
// (EISDIR) or any other entry that is no regular file (kErrNotFile) under the
// name is refused, never replaced or followed; so is a new name in a
// directory that cannot be listed, where another case of it may stand.
DosFile* dos_freplace(const char* path);
// Completes a stream of dos_freplace: its file takes the name. Its data is
// sent to the disk first, without waiting, which ext4 (data=ordered) commits
// before the rename: across a power cut too the name holds the old file (or
// none) or the whole new one, with no sync's wait. 0 on success; kEof, the
// old file as it was and the scratch file gone, when the file could not be
// written or moved. dos_fclose of such a stream drops it.
int dos_fcommit(DosFile* f);

// What dos_put_replacing did.
enum class PutOutcome {
  kKept,      // the file held the bytes already and is left as it is
  kReplaced,  // a new file holding them took the name
  kRefused,   // the name is refused, or no scratch file could be made (dos_errno() says why)
  kFailed,    // writing or moving the new file failed: the old file stays
};

// Makes path's file hold exactly the len bytes at data, as a dos_freplace
// stream written and committed does, resolving the name once for all of it;
// a regular file under the name that holds them already is left as it is
// (its inode and times too).
PutOutcome dos_put_replacing(const char* path, const void* data, std::size_t len);

// Which step of dos_write_replacing failed.
enum class ReplaceFault {
  kNone,
  kCreate,  // no scratch file could be made beside the target
  kWrite,   // writing it, forcing it to disk or moving it into place failed
};

// Puts the len bytes at data under path (a DOS path: any case of an existing
// name is that file). The new file takes the permission bits of the one it
// replaces (0666 less the umask where there is none). On failure the scratch
// file is gone, path is as it was, and dos_errno() says why; only a failure
// to force the directory to disk comes after the new file is in place.
ReplaceFault dos_write_replacing(const char* path, const void* data, std::size_t len);

}  // namespace platform
