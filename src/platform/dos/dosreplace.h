// Replacing a whole file so that a reader, or a run that is killed, finds the
// old contents or the new, never a part of either: the bytes go into a
// scratch file beside the target, which is forced to disk and moved over the
// name; then the directory is forced to disk. The scratch file is noted for
// the endings (cleanup.h) from the moment it exists, so a failure or an end
// signal removes it; only a kill that allows no handler (SIGKILL, a power cut)
// can leave it behind, and never in the target's place.
#pragma once

#include <cstddef>

namespace platform {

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
