// The run lock: one run at a time may write in a host directory, and a run
// that only reads (a dry run, a check) never sees another one half done.
//
// On POSIX it is the kernel's advisory lock (flock) on the directory itself,
// so it needs no file of its own, works wherever the directory can be opened,
// and dies with the process that held it: a killed run never leaves a stale
// lock. flock and not a POSIX record lock, because a directory can only be
// opened for reading and a record lock for writing needs a descriptor open
// for writing. On Windows, where a directory cannot be locked, it is a byte
// lock on a hidden file of its own that goes with the last run holding it
// (runlock_win.cpp). Programs that do not take it are not kept out; the
// rewrite checks for their changes itself.
#pragma once

#include <string>

namespace platform {

enum class RunLockKind {
  kShared,     // runs that only read: any number at once
  kExclusive,  // a run that may write: alone
};

enum class RunLockResult {
  kHeld,      // held until the process ends
  kTimedOut,  // another run held it for the whole wait
  kNoLocks,   // the directory cannot be locked (no such locks, or on Windows
              // no lock file can be had there)
};

// Takes the run lock on the current directory, waiting up to wait_seconds
// for the runs that hold it (0: not at all). When the wait has lasted a
// second and may go on, waiting is called once with the directory's full
// name. For kNoLocks, reason gets the system's text for why.
RunLockResult lock_run(RunLockKind kind, unsigned wait_seconds, void (*waiting)(const char* dir),
                       std::string* reason);

// The full name of the current directory, the one a run works and locks in,
// for messages: its absolute path ("C:\\..." on Windows); "." when the system
// cannot tell it (a directory removed under the run).
std::string current_directory();

// For tests: lets the lock go.
void unlock_run();

}  // namespace platform
