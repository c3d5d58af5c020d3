// The endings from outside on Windows: the console's Ctrl-C, Ctrl-Break and
// close events. The system runs the handler on a thread of its own while the
// program goes on, so the hand-over is a lock rather than a signal mask:
// hold_endings takes it, and so does the handler, for good, before it
// removes the scratch files. It thus never sees a file made but not yet
// noted, once it has removed them the run makes no new one, and an exit of
// the main thread meanwhile waits for it (the exit path removes them under
// the lock too) rather than ending it half-way. One that comes once the exit
// has removed them leaves the process to the exit.
#include <io.h>
#include <windows.h>

#include "platform/dos/cleanup.h"
#include "platform/dos/fileseam.h"
#include "platform/dos/widepath.h"

namespace platform {

namespace {

// The exit status a console program gets when Ctrl-C ends it.
constexpr UINT kControlCExit = 0xC000013A;

struct EndEventsModule {
  bool installed = false;
  // Set by the handler once it holds the lock, which it then keeps.
  bool ending = false;
  // Set by the exit path once it has removed the scratch files.
  bool exiting = false;
  SRWLOCK lock = SRWLOCK_INIT;
};

EndEventsModule g;

BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  AcquireSRWLockExclusive(&g.lock);
  if (g.exiting) {
    // The files are gone and the exit ends the process: this thread only
    // steps aside (the lock is the exit's to take again).
    ReleaseSRWLockExclusive(&g.lock);
    return TRUE;
  }
  g.ending = true;
  end_from_outside();
  // As the system's own handler ends the program, without running the
  // program's exit code on this thread while the main one is half-way.
  TerminateProcess(GetCurrentProcess(), kControlCExit);
  return TRUE;
}

}  // namespace

void install_end_signals() {
  if (g.installed) return;
  g.installed = true;
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

void hold_endings() { AcquireSRWLockExclusive(&g.lock); }

void release_endings() { ReleaseSRWLockExclusive(&g.lock); }

void leave_endings_to_exit() { g.exiting = true; }

void remove_at_ending(const char* real, int open_fd) {
  // Not on the handler's thread: the main thread goes on meanwhile and may be
  // writing through the descriptor, which closed would fail that write into
  // an ending of its own (a crash log for a write that did not fail, and an
  // exit that ends the handler half-way) or give its number to the next file
  // opened. The name goes all the same: at once where the system removes the
  // name of an open file, otherwise with the file's last handle, which the
  // handler's end of the process closes.
  if (open_fd >= 0 && !g.ending) ::_close(open_fd);
  // No allocation: the heap may be what the main thread was busy with.
  const WidePath name(real);
  if (name.ok()) delete_name(name.get());
}

// The volume and file index of the seam's FileStat, which NTFS does not hand
// out again soon; no birth time.
bool file_stamp(int fd, const char* real, FileStamp* stamp) {
  FileStat st;
  const int rc = fd >= 0 ? file_ops().fstat(fd, &st) : file_ops().lstat(real, &st);
  if (rc != 0) return false;
  stamp->dev = st.dev;
  stamp->ino = st.ino;
  stamp->born_s = stamp->born_ns = 0;
  return true;
}

// A file in the user's own host directory, created without sharing rights
// for others by this program, is taken as the user's.
bool file_is_mine(int) { return true; }

}  // namespace platform
