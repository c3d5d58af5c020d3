#include "platform/dos/cleanup.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>

#include "platform/dos/fileseam.h"

namespace platform {

namespace {

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// A file this run made and an ending must remove. Read by the signal
// handlers: fixed storage, and the path is only written while `armed` is
// clear.
struct ScratchName {
  volatile sig_atomic_t armed = 0;
  char path[PATH_MAX] = {};
};

struct CleanupModule {
  volatile sig_atomic_t installed = 0;
  // The rewrite's temporary file, and the junk link that holds the old
  // contents while the new file is put in place.
  ScratchName temp;
  ScratchName junk;
  void (*volatile hook)() = nullptr;
};

CleanupModule g;

// Copies a system path into a name without allocating, so that nothing can
// end the run between the file's creation and this.
bool arm(ScratchName& name, const char* real) {
  const std::size_t n = std::strlen(real);
  if (n >= sizeof name.path) return false;
  name.armed = 0;
  std::memcpy(name.path, real, n + 1);
  name.armed = 1;
  return true;
}

// Forgets a name that is this system path: the file under it is no longer
// ours.
void forget(ScratchName& name, const char* real) {
  if (name.armed && std::strcmp(name.path, real) == 0) name.armed = 0;
}

void remove_name(ScratchName& name) {
  if (!name.armed) return;
  name.armed = 0;
  // Straight to the system, not through the seam: this is the last thing the
  // run does, and a failure here has no one left to be reported to.
  ::unlink(name.path);
}

sigset_t end_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kEndSignals) sigaddset(&set, s);
  return set;
}

// Runs op with the end signals held off, so that no handler sees a file made,
// moved or removed but not yet noted; errno as op left it.
template <typename Op>
int holding_end_signals(Op op) {
  const sigset_t held = end_signal_set();
  sigset_t old;
  ::sigprocmask(SIG_BLOCK, &held, &old);
  const int rc = op();
  const int saved_errno = errno;
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
  errno = saved_errno;
  return rc;
}

void on_end_signal(int sig) {
  const int saved_errno = errno;
  remove_scratch_file();
  void (*hook)() = g.hook;
  if (hook != nullptr) hook();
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

int open_minding_scratch(const char* real, int flags, unsigned mode) {
  return holding_end_signals([&] {
    const int fd = file_ops().open(real, flags, mode);
    if (fd >= 0) arm(g.temp, real);
    return fd;
  });
}

int rename_minding_scratch(const char* from, const char* to) {
  return holding_end_signals([&] {
    const int rc = file_ops().rename(from, to);
    if (rc == 0) forget(g.temp, from);
    return rc;
  });
}

int link_minding_scratch(const char* from, const char* to) {
  return holding_end_signals([&] {
    const int rc = file_ops().link(from, to);
    if (rc == 0) arm(g.junk, to);
    return rc;
  });
}

int unlink_minding_scratch(const char* path) {
  if (!g.temp.armed && !g.junk.armed) return file_ops().unlink(path);
  return holding_end_signals([&] {
    const int rc = file_ops().unlink(path);
    if (rc == 0 || is_absence(errno)) {
      forget(g.temp, path);
      forget(g.junk, path);
    }
    return rc;
  });
}

void remove_scratch_file() {
  remove_name(g.temp);
  remove_name(g.junk);
}

void set_end_signal_hook(void (*hook)()) { g.hook = hook; }

void reset_cleanup() {
  g.temp.armed = 0;
  g.junk.armed = 0;
  g.hook = nullptr;
}

}  // namespace platform
