// The endings from outside on POSIX: the signals SIGINT, SIGTERM, SIGHUP and
// SIGQUIT, held off with the signal mask.
#include <signal.h>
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

void remove_at_ending(const char* real) { ::unlink(real); }

}  // namespace platform
