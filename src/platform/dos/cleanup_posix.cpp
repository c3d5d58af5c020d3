// The endings from outside on POSIX: the signals SIGINT, SIGTERM, SIGHUP and
// SIGQUIT, held off with the signal mask; and the stamps of the record of
// scratch files, with the birth time (statx) the file seam does not carry.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/cleanup.h"

namespace platform {

namespace {

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

struct EndSignalsModule {
  volatile sig_atomic_t installed = 0;
  sigset_t before_hold;  // the mask hold_endings replaced
};

EndSignalsModule g;

sigset_t end_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kEndSignals) sigaddset(&set, s);
  return set;
}

void on_end_signal(int sig) {
  const int saved_errno = errno;
  end_from_outside();
  // The handler was reset on entry (SA_RESETHAND); once this returns the
  // signal is delivered again and ends the program as it would have.
  ::raise(sig);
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
    sa.sa_flags = SA_RESETHAND;
    sa.sa_mask = end_signal_set();  // one ending at a time
    ::sigaction(sig, &sa, nullptr);
  }
}

void hold_endings() {
  const sigset_t held = end_signal_set();
  ::sigprocmask(SIG_BLOCK, &held, &g.before_hold);
}

void release_endings() { ::sigprocmask(SIG_SETMASK, &g.before_hold, nullptr); }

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
