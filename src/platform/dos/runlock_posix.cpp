// The run lock on POSIX: flock on the directory.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/dos/dircache.h"
#include "platform/dos/fileseam.h"
#include "platform/dos/runlock.h"

namespace platform {

namespace {

// A blocked wait is woken this often to look at the clock, so that the lock
// passes from one run to the next the moment it is let go, and the wait
// still ends on time.
constexpr long kTickMs = 100;
constexpr long long kAnnounceAfterMs = 1000;

struct RunLockModule {
  int fd = -1;
};

RunLockModule g;

long long now_ms() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void on_tick(int) {}

// The ticks that interrupt a blocked flock (the handler is installed without
// SA_RESTART), for as long as the wait lasts.
class WaitTicks {
 public:
  WaitTicks() {
    struct sigaction sa {};
    sa.sa_handler = on_tick;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGALRM, &sa, &old_);
    itimerval tick{};
    tick.it_interval.tv_usec = kTickMs * 1000;
    tick.it_value = tick.it_interval;
    ::setitimer(ITIMER_REAL, &tick, nullptr);
  }
  ~WaitTicks() {
    itimerval off{};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    ::sigaction(SIGALRM, &old_, nullptr);
  }
  WaitTicks(const WaitTicks&) = delete;
  WaitTicks& operator=(const WaitTicks&) = delete;

 private:
  struct sigaction old_ {};
};

// Waits for the lock; false when the time ran out, or the lock cannot be had
// (errno tells which: EWOULDBLOCK for the time).
bool wait_for_lock(int fd, int op, unsigned wait_seconds, void (*waiting)(const char* dir)) {
  if (::flock(fd, op | LOCK_NB) == 0) return true;
  if (errno != EWOULDBLOCK || wait_seconds == 0) return false;
  const long long start = now_ms();
  const long long limit = static_cast<long long>(wait_seconds) * 1000;
  bool announced = false;
  WaitTicks ticks;
  for (;;) {
    if (::flock(fd, op) == 0) return true;
    if (errno != EINTR) return false;
    const long long waited = now_ms() - start;
    if (waited >= limit) {
      errno = EWOULDBLOCK;
      return false;
    }
    // A wait of a second or less ends before it is worth a line.
    if (!announced && waited >= kAnnounceAfterMs && limit > kAnnounceAfterMs) {
      announced = true;
      if (waiting != nullptr) waiting(current_directory().c_str());
    }
  }
}

}  // namespace

RunLockResult lock_run(RunLockKind kind, unsigned wait_seconds, void (*waiting)(const char* dir),
                       std::string* reason) {
  unlock_run();
  errno = 0;
  const int fd = file_ops().open(".", kOpenRead | kOpenDirectory, 0);
  if (fd < 0) {
    *reason = std::strerror(errno);
    return RunLockResult::kNoLocks;
  }
  const int op = kind == RunLockKind::kExclusive ? LOCK_EX : LOCK_SH;
  if (wait_for_lock(fd, op, wait_seconds, waiting)) {
    g.fd = fd;
    // Held for the run, on the directory it works in: the listings' checks
    // look at it.
    check_current_dir_through(fd);
    return RunLockResult::kHeld;
  }
  const int err = errno;
  file_ops().close(fd);
  if (err == EWOULDBLOCK) return RunLockResult::kTimedOut;
  *reason = std::strerror(err);
  return RunLockResult::kNoLocks;
}

std::string current_directory() {
  char* dir = ::getcwd(nullptr, 0);
  if (dir == nullptr) return ".";
  std::string out = dir;
  std::free(dir);
  return out;
}

void unlock_run() {
  if (g.fd < 0) return;
  check_current_dir_through(-1);
  file_ops().close(g.fd);  // closing the last descriptor lets the lock go
  g.fd = -1;
}

}  // namespace platform
