// The run lock on Windows: not there yet (a directory cannot be locked with
// LockFileEx), so every run says that it goes on without one.
#include <direct.h>

#include <climits>

#include "platform/dos/runlock.h"

namespace platform {

RunLockResult lock_run(RunLockKind, unsigned, void (*)(const char*), std::string* reason) {
  *reason = "this system's build has no run lock yet";
  return RunLockResult::kNoLocks;
}

std::string run_directory() {
  char buf[PATH_MAX];
  if (::_getcwd(buf, sizeof buf) == nullptr) return ".";
  return buf;
}

void unlock_run() {}

}  // namespace platform
