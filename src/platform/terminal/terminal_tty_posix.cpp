// The terminal on POSIX: termios, the signals that stop, resume and resize.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/dos/cleanup.h"
#include "platform/terminal/terminal_glyphs.h"
#include "platform/terminal/terminal_reply.h"
#include "platform/terminal/terminal_tty.h"

namespace platform {

namespace {

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t kMaxRestore = 256;
constexpr std::size_t kStashCap = 64;
// How long giving back waits for an answer that has not come, so that it
// does not reach the shell as typed text.
constexpr int kLateReplyMs = 100;

// Everything here is read by the signal handlers, so it lives in fixed storage
// and is only changed with those signals held off.
struct TtyModule {
  volatile sig_atomic_t taken = 0;
  int out_fd = -1;
  int err_fd = -1;
  int in_fd = -1;
  bool own_in_fd = false;  // /dev/tty, opened here
  bool have_mode = false;
  termios saved{};  // the mode as the program found it
  termios ours{};
  char restore[kMaxRestore] = {};
  std::size_t restore_len = 0;
  char note[kTtyNoteCap] = {};
  std::size_t note_len = 0;
  volatile sig_atomic_t continued = 0;
  volatile sig_atomic_t resized = 0;
  // Keys that came in while waiting for an answer, for the next reads.
  unsigned char stash[kStashCap] = {};
  std::size_t stash_len = 0;
  bool owed = false;  // an answer asked for has not come yet
  struct sigaction old_crash[5] = {};
  struct sigaction old_tstp = {}, old_cont = {}, old_winch = {};
};

TtyModule g;

void write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w > 0) {
      p += w;
      n -= static_cast<std::size_t>(w);
    } else if (w < 0 && errno == EAGAIN) {
      // Someone made the terminal non-blocking; a frame cut short would leave
      // the shadow copy wrong, so wait until it takes more.
      pollfd out{fd, POLLOUT, 0};
      ::poll(&out, 1, -1);
    } else if (!(w < 0 && errno == EINTR)) {
      return;  // the terminal is gone; nothing more to do for it
    }
  }
}

// The restore bytes and the saved mode; safe inside a signal handler.
void hand_back() {
  write_all(g.out_fd, g.restore, g.restore_len);
  if (g.have_mode) ::tcsetattr(g.in_fd, TCSANOW, &g.saved);
}

// What the terminal does itself on a signal key without NOFLSH: the keys
// typed before it are for the program that the signal ends or stops, not for
// the shell.
void drop_typed_ahead() {
  if (g.have_mode) ::tcflush(g.in_fd, TCIFLUSH);
}

// The signals whose handlers touch the terminal.
sigset_t held_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kEndSignals) sigaddset(&set, s);
  sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGCONT);
  sigaddset(&set, SIGWINCH);
  return set;
}

// Runs inside the end signal handler of the cleanup, before the signal ends
// the program.
void give_back_on_end_signal() {
  if (!g.taken) return;
  drop_typed_ahead();
  hand_back();
  write_all(g.err_fd, g.note, g.note_len);
  g.taken = 0;
}

void on_crash_signal(int sig, siginfo_t* info, void*) {
  if (g.taken) {
    hand_back();
    g.taken = 0;
  }
  for (std::size_t i = 0; i < std::size(kCrashSignals); ++i) {
    if (kCrashSignals[i] == sig) ::sigaction(sig, &g.old_crash[i], nullptr);
  }
  // A fault strikes again when the instruction is retried; a sent signal
  // has to be sent again.
  if (info == nullptr || info->si_code <= 0) ::raise(sig);
}

void on_stop_signal(int) {
  int saved_errno = errno;
  if (g.taken) {
    drop_typed_ahead();
    hand_back();
  }
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  struct sigaction mine {};
  ::sigaction(SIGTSTP, &dfl, &mine);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  ::raise(SIGTSTP);  // stops here until SIGCONT
  ::sigprocmask(SIG_BLOCK, &tstp, nullptr);
  ::sigaction(SIGTSTP, &mine, nullptr);
  if (g.taken) {
    if (g.have_mode) ::tcsetattr(g.in_fd, TCSANOW, &g.ours);
    g.continued = 1;
  }
  errno = saved_errno;
}

void on_cont_signal(int) {
  // After a stop that could not be caught the shell may have changed the mode.
  int saved_errno = errno;
  if (g.taken && g.have_mode) ::tcsetattr(g.in_fd, TCSANOW, &g.ours);
  errno = saved_errno;
}

void on_winch_signal(int) { g.resized = 1; }

// Installs a handler unless the signal was ignored when the program began
// (nohup, a background job): the program keeps ignoring it then.
void install(int sig, void (*handler)(int), int flags, struct sigaction* old) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sa.sa_flags = flags;
  sigemptyset(&sa.sa_mask);
  ::sigaction(sig, nullptr, old);
  if (old->sa_handler == SIG_IGN) return;
  ::sigaction(sig, &sa, nullptr);
}

void install_handlers() {
  install_end_signals();
  set_end_signal_hook(give_back_on_end_signal);
  for (std::size_t i = 0; i < std::size(kCrashSignals); ++i) {
    struct sigaction sa {};
    sa.sa_sigaction = on_crash_signal;
    sa.sa_flags = SA_SIGINFO | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    ::sigaction(kCrashSignals[i], &sa, &g.old_crash[i]);
  }
  install(SIGTSTP, on_stop_signal, SA_RESTART, &g.old_tstp);
  install(SIGCONT, on_cont_signal, SA_RESTART, &g.old_cont);
  install(SIGWINCH, on_winch_signal, SA_RESTART, &g.old_winch);
}

void remove_handlers() {
  set_end_signal_hook(nullptr);
  for (std::size_t i = 0; i < std::size(kCrashSignals); ++i) {
    ::sigaction(kCrashSignals[i], &g.old_crash[i], nullptr);
  }
  ::sigaction(SIGTSTP, &g.old_tstp, nullptr);
  ::sigaction(SIGCONT, &g.old_cont, nullptr);
  ::sigaction(SIGWINCH, &g.old_winch, nullptr);
}

void open_input() {
  if (::isatty(STDIN_FILENO) == 1) {
    g.in_fd = STDIN_FILENO;
    return;
  }
  // Standard input is a file or a pipe: keys come from the terminal itself.
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0 && ::isatty(fd) == 1) {
    g.in_fd = fd;
    g.own_in_fd = true;
  } else if (fd >= 0) {
    ::close(fd);
  }
}

// One read of the terminal's input, waiting up to timeout_ms: the count of
// bytes; 0 when nothing came in time or a signal interrupted the wait; -1
// when the input has ended.
long read_raw(unsigned char* buf, std::size_t n, int timeout_ms) {
  pollfd p{g.in_fd, POLLIN, 0};
  int ready = ::poll(&p, 1, timeout_ms);
  if (ready < 0) return errno == EINTR ? 0 : -1;
  if (ready == 0) return 0;
  if ((p.revents & POLLIN) == 0) return -1;  // hung up or closed
  ssize_t got = ::read(g.in_fd, buf, n);
  if (got < 0) return errno == EINTR || errno == EAGAIN ? 0 : -1;
  return got == 0 ? -1 : static_cast<long>(got);
}

// Removes from buf[0..*len) a cursor position report that came after its
// question was given up on.
void drop_late_reply(unsigned char* buf, std::size_t* len) {
  std::size_t at = 0;
  while (g.owed && at < *len) {
    TermReply reply;
    const long k = scan_reply(buf + at, *len - at, &reply);
    if (k <= 0) {
      ++at;
      continue;
    }
    const auto n = static_cast<std::size_t>(k);
    std::memmove(buf + at, buf + at + n, *len - at - n);
    *len -= n;
    if (reply.kind == TermReply::kCursor) g.owed = false;
  }
}

// A read of the input without any late answer in it (0 when there was only that).
long read_input(unsigned char* buf, std::size_t n, int timeout_ms) {
  const long got = read_raw(buf, n, timeout_ms);
  if (got <= 0 || !g.owed) return got;
  std::size_t len = static_cast<std::size_t>(got);
  drop_late_reply(buf, &len);
  return static_cast<long>(len);
}

long now_ms() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

class HeldSignals {
 public:
  HeldSignals() {
    sigset_t set = held_signals();
    ::sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~HeldSignals() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

}  // namespace

void tty_take(int out_fd, int err_fd, bool keyboard, int key_fd) {
  tty_give_back();
  HeldSignals hold;
  g.out_fd = out_fd;
  g.err_fd = err_fd;
  g.in_fd = -1;
  g.own_in_fd = false;
  g.have_mode = false;
  g.restore_len = 0;
  g.note_len = 0;
  g.continued = 0;
  g.resized = 0;
  g.stash_len = 0;
  g.owed = false;
  if (keyboard && key_fd >= 0) {
    g.in_fd = key_fd;
  } else if (keyboard) {
    open_input();
  }
  if (g.in_fd >= 0 && ::tcgetattr(g.in_fd, &g.saved) == 0) {
    g.ours = g.saved;
    g.ours.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    // Ctrl-C, Ctrl-\ and Ctrl-Z would otherwise throw away the output not yet
    // taken in by the terminal: a frame the shadow copy counts as shown, whose
    // lines would be missing for good. The keys typed ahead are still
    // dropped, by the handlers (drop_typed_ahead).
    g.ours.c_lflag |= NOFLSH;
    g.ours.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
    g.ours.c_cc[VMIN] = 1;
    g.ours.c_cc[VTIME] = 0;
    g.have_mode = ::tcsetattr(g.in_fd, TCSANOW, &g.ours) == 0;
  }
  install_handlers();
  g.taken = 1;
}

bool tty_write_frame(const std::string& frame, const std::string& restore) {
  HeldSignals hold;
  if (!g.taken) return true;
  if (g.continued || g.resized) return false;
  write_all(g.out_fd, frame.data(), frame.size());
  g.restore_len = std::min(restore.size(), kMaxRestore);
  std::memcpy(g.restore, restore.data(), g.restore_len);
  return true;
}

void tty_set_note(const char* note, std::size_t len) {
  HeldSignals hold;
  g.note_len = std::min(len, kTtyNoteCap);
  std::memcpy(g.note, note, g.note_len);
}

void tty_give_back() {
  HeldSignals hold;
  if (!g.taken) return;
  if (g.owed) {
    unsigned char rest[kStashCap];
    while (g.owed && read_input(rest, sizeof rest, kLateReplyMs) > 0) {
    }
  }
  hand_back();
  write_all(g.err_fd, g.note, g.note_len);
  g.taken = 0;
  remove_handlers();
  if (g.own_in_fd) ::close(g.in_fd);
  g.in_fd = -1;
  g.own_in_fd = false;
  g.have_mode = false;
}

bool tty_size(int* cols, int* rows) {
  winsize ws{};
  if (::ioctl(g.out_fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
  *cols = ws.ws_col;
  *rows = ws.ws_row;
  return true;
}

bool tty_stdout_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

const char* tty_term() { return std::getenv("TERM"); }

bool tty_utf8() {
  return charset_is_utf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
}

int tty_input_fd() { return g.taken ? g.in_fd : -1; }

long tty_read(unsigned char* buf, std::size_t n, int timeout_ms) {
  if (tty_input_fd() < 0) return -1;
  if (g.stash_len > 0) {
    const std::size_t k = std::min(n, g.stash_len);
    std::memcpy(buf, g.stash, k);
    std::memmove(g.stash, g.stash + k, g.stash_len - k);
    g.stash_len -= k;
    return static_cast<long>(k);
  }
  return read_input(buf, n, timeout_ms);
}

ProbeResult tty_probe(bool modes, int timeout_ms, TtyProbe* probe) {
  *probe = TtyProbe{};
  int waiting = 0;
  if (tty_input_fd() < 0 || !g.have_mode || g.owed || g.stash_len > 0 ||
      ::ioctl(g.in_fd, FIONREAD, &waiting) != 0 || waiting > 0) {
    return ProbeResult::kNotAsked;
  }
  {
    HeldSignals hold;
    const char* ask = modes ? "\x1b[?2026$p\x1b[6n" : "\x1b[6n";
    write_all(g.out_fd, ask, std::strlen(ask));
  }
  g.owed = true;
  unsigned char buf[kStashCap];
  std::size_t len = 0;
  const long deadline = now_ms() + timeout_ms;
  for (long left = timeout_ms; g.owed && left >= 0; left = deadline - now_ms()) {
    const long got = read_raw(buf + len, sizeof buf - len, static_cast<int>(left));
    if (got < 0) break;
    len += static_cast<std::size_t>(got);
    std::size_t at = 0;
    while (at < len) {
      TermReply reply;
      const long k = scan_reply(buf + at, len - at, &reply);
      if (k < 0) break;  // the rest has yet to come
      if (k == 0) {
        if (g.stash_len < kStashCap) g.stash[g.stash_len++] = buf[at];
        ++at;
        continue;
      }
      at += static_cast<std::size_t>(k);
      if (reply.kind == TermReply::kMode && reply.first == 2026) {
        probe->synchronized = mode_known(reply.second);
      } else if (reply.kind == TermReply::kCursor) {
        probe->row = reply.first - 1;
        probe->col = reply.second - 1;
        g.owed = false;
      }
    }
    std::memmove(buf, buf + at, len - at);
    len -= at;
    if (len == sizeof buf) break;
  }
  return g.owed ? ProbeResult::kNoAnswer : ProbeResult::kAnswered;
}

bool tty_take_continued() {
  if (!g.continued) return false;
  g.continued = 0;
  return true;
}

bool tty_take_resized() {
  if (!g.resized) return false;
  g.resized = 0;
  return true;
}

}  // namespace platform
