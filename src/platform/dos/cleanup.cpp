#include "platform/dos/cleanup.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/dos/dospath.h"
#include "platform/dos/fileseam.h"

namespace platform {

namespace {

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Read by the signal handlers: fixed storage, and the path is only written
// while `armed` is clear.
struct CleanupModule {
  volatile sig_atomic_t installed = 0;
  volatile sig_atomic_t armed = 0;
  char path[PATH_MAX] = {};
  void (*volatile hook)() = nullptr;
};

CleanupModule g;

sigset_t end_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kEndSignals) sigaddset(&set, s);
  return set;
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

DosFile* dos_fcreate_scratch(const char* path, const char* model) {
  const sigset_t held = end_signal_set();
  sigset_t old;
  ::sigprocmask(SIG_BLOCK, &held, &old);
  DosFile* f = dos_fcreate_excl(path, model);
  if (f != nullptr) set_scratch_file(path);
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
  return f;
}

int set_scratch_file(const char* dos_path) {
  std::string real;
  if (!resolve_dos_path(dos_path, Resolve::kExisting, &real) || real.size() >= sizeof g.path) {
    return 0;
  }
  g.armed = 0;
  std::memcpy(g.path, real.c_str(), real.size() + 1);
  g.armed = 1;
  return 1;
}

void clear_scratch_file() { g.armed = 0; }

int rename_minding_scratch(const char* from, const char* to) {
  const sigset_t held = end_signal_set();
  sigset_t old;
  ::sigprocmask(SIG_BLOCK, &held, &old);
  const int rc = file_ops().rename(from, to);
  const int saved_errno = errno;
  if (rc == 0 && g.armed && std::strcmp(g.path, from) == 0) g.armed = 0;
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
  errno = saved_errno;
  return rc;
}

void remove_scratch_file() {
  if (!g.armed) return;
  g.armed = 0;
  // Straight to the system, not through the seam: this is the last thing the
  // run does, and a failure here has no one left to be reported to.
  ::unlink(g.path);
}

void set_end_signal_hook(void (*hook)()) { g.hook = hook; }

void reset_cleanup() {
  g.armed = 0;
  g.hook = nullptr;
}

}  // namespace platform
