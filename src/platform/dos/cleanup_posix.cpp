// The endings from outside on POSIX: the signals SIGINT, SIGTERM, SIGHUP and
// SIGQUIT; and the stamps of the record of scratch files, with the birth time
// (statx) the file seam does not carry.
//
// They are held off by a flag the handler reads, not by the signal mask: a
// hold surrounds every scratch file's creation and move, and two changes of
// the mask for each cost more than the flag. A signal that comes while they
// are held is noted and taken up when the hold ends. The program has one
// thread here, so the handler always runs on the thread that holds.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/dos/cleanup.h"

namespace platform {

namespace {

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

struct EndSignalsModule {
  volatile sig_atomic_t installed = 0;
  volatile sig_atomic_t held = 0;     // between hold_endings and release_endings
  volatile sig_atomic_t waiting = 0;  // an end signal that came while held
};

EndSignalsModule g;

sigset_t end_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kEndSignals) sigaddset(&set, s);
  return set;
}

// Ends the program as sig would have, once the ending is done; the end
// signals must be blocked (as they are in the handler).
void end_with(int sig) {
  end_from_outside();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigaction(sig, &dfl, nullptr);
  // Delivered once the end signals are let through again.
  ::raise(sig);
}

void on_end_signal(int sig) {
  const int saved_errno = errno;
  if (g.held) {
    g.waiting = sig;
  } else {
    end_with(sig);
  }
  errno = saved_errno;
}

}  // namespace

void install_end_signals() {
  if (g.installed) return;
  g.installed = 1;
  for (int sig : kEndSignals) {
    struct sigaction old {};
    ::sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = on_end_signal;
    // A call a signal cuts short while the endings are held goes on as if
    // none had come.
    sa.sa_flags = SA_RESTART;
    sa.sa_mask = end_signal_set();  // one ending at a time
    ::sigaction(sig, &sa, nullptr);
  }
}

void hold_endings() {
  g.held = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void release_endings() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g.held = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const int sig = g.waiting;
  if (sig == 0) return;
  // One came meanwhile: the ending it would have had, as the handler gives it.
  const sigset_t ends = end_signal_set();
  sigset_t before;
  ::sigprocmask(SIG_BLOCK, &ends, &before);
  g.waiting = 0;
  end_with(sig);
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

// The handler runs on the exiting thread itself: it may end the process.
void leave_endings_to_exit() {}

// A file open here loses its name all the same.
void remove_at_ending(const char* real, int) { ::unlink(real); }

bool file_stamp(int fd, const char* real, FileStamp* stamp) {
  struct statx stx {};
  constexpr unsigned kWanted = STATX_INO | STATX_BTIME;
  const int rc = fd >= 0 ? ::statx(fd, "", AT_EMPTY_PATH, kWanted, &stx)
                         : ::statx(AT_FDCWD, real, AT_SYMLINK_NOFOLLOW, kWanted, &stx);
  if (rc != 0 || (stx.stx_mask & STATX_INO) == 0) return false;
  stamp->dev = (static_cast<std::uint64_t>(stx.stx_dev_major) << 32) | stx.stx_dev_minor;
  stamp->ino = stx.stx_ino;
  const bool born = (stx.stx_mask & STATX_BTIME) != 0;
  stamp->born_s = born ? stx.stx_btime.tv_sec : 0;
  stamp->born_ns = born ? stx.stx_btime.tv_nsec : 0;
  return true;
}

bool file_is_mine(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
}

}  // namespace platform
