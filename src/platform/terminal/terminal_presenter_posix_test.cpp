// The terminal presenter on a real terminal: pipes, a pseudo-terminal,
// signals and a forked child, all POSIX.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/pc/keyboard.h"
#include "platform/pc/video.h"
#include "platform/terminal/terminal_fake.h"
#include "platform/terminal/terminal_presenter.h"

namespace platform {
namespace {

// Everything written to the read end of a pipe so far.
std::string drain(int fd) {
  std::string s;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    s.append(buf, static_cast<std::size_t>(n));
  }
  return s;
}

struct Pipe {
  int fd[2];
  Pipe() {
    EXPECT_EQ(::pipe(fd), 0);
    ::fcntl(fd[0], F_SETFL, O_NONBLOCK);
  }
  ~Pipe() {
    ::close(fd[0]);
    ::close(fd[1]);
  }
};

using fake::put;

TerminalOptions options_on(int out_fd, int err_fd, int cols, int rows) {
  TerminalOptions o;
  o.out_fd = out_fd;
  o.err_fd = err_fd;
  o.keyboard = false;
  o.cols = cols;
  o.rows = rows;
  return o;
}

// A pseudo-terminal pair: what the test types into master, the presenter reads
// from slave as its terminal.
void open_pty(int* master, int* slave) {
  *master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(*master, 0);
  ASSERT_EQ(::grantpt(*master), 0);
  ASSERT_EQ(::unlockpt(*master), 0);
  *slave = ::open(::ptsname(*master), O_RDWR | O_NOCTTY);
  ASSERT_GE(*slave, 0);
}

class TerminalPresenterRunTest : public testing::Test {
 protected:
  void SetUp() override { reset_video(); }
  void TearDown() override { reset_video(); }
  Pipe out, err;
};

// A pipe cannot be asked where the cursor is, so the display starts on the
// line below the cursor's, in case text stands there.
TEST_F(TerminalPresenterRunTest, DrawsRingsAndGivesTheTerminalBack) {
  fake::Terminal t(80, 25);
  auto p = make_terminal_presenter_with(options_on(out.fd[1], err.fd[1], 80, 25));
  put(0, 0, "[  1] Alpha", 0x07);
  set_cursor(0, 1);
  p->flush();
  p->bell(0x700);
  put(7, 3, "\xdb\xdf\xdb", 0xDE);
  p->pause(1);
  p->shutdown();
  p->shutdown();
  p->flush();
  t.feed(drain(out.fd[0]));
  EXPECT_TRUE(t.faults.empty()) << t.faults.front();
  EXPECT_EQ(t.text(0), "");
  EXPECT_EQ(t.text(1), "[  1] Alpha");
  EXPECT_EQ(t.text(4), "       \u2588\u2580\u2588");
  EXPECT_EQ(t.screen[4][7].sgr, (fake::Sgr{11, 5, false, false, true}));
  EXPECT_EQ(t.bells, 1);
  EXPECT_EQ(t.y, 5) << "the prompt comes below the last row drawn";
  EXPECT_EQ(t.x, 0);
  EXPECT_TRUE(t.autowrap);
  EXPECT_TRUE(t.cursor_visible);
  EXPECT_EQ(t.sgr, fake::Sgr{});
  EXPECT_EQ(drain(err.fd[0]), "") << "nothing was clipped";
}

TEST_F(TerminalPresenterRunTest, SaysOnceAfterwardsThatTheScreenWasClipped) {
  auto p = make_terminal_presenter_with(options_on(out.fd[1], err.fd[1], 60, 20));
  put(0, 0, std::string(70, 'x'), 0x07);
  p->flush();
  EXPECT_EQ(drain(err.fd[0]), "") << "not while the terminal is drawn on";
  put(0, 1, std::string(70, 'y'), 0x07);
  p->flush();
  p->shutdown();
  std::string note = drain(err.fd[0]);
  EXPECT_EQ(note, "modcat: the 80x25 screen was clipped to the 60x20 terminal\n");
  fake::Terminal t(60, 20);
  t.feed(drain(out.fd[0]));
  EXPECT_TRUE(t.faults.empty()) << t.faults.front();
  EXPECT_EQ(t.text(2), std::string(60, 'y'));
}

TEST_F(TerminalPresenterRunTest, WholeScreenScrollReachesTheTerminal) {
  fake::Terminal t(80, 25);
  auto p = make_terminal_presenter_with(options_on(out.fd[1], err.fd[1], 80, 25));
  for (int row = 0; row < 25; ++row) put(0, row, "row " + std::to_string(row), 0x07);
  p->flush();
  std::uint8_t* cells = color_memory();
  std::memmove(cells, cells + 160, kVideoBytes - 160);
  put(0, 24, "row 25" + std::string(74, ' '), 0x07);
  p->scrolled(0, 0, 79, 24);
  p->scrolled(12, 10, 70, 14);  // a window's scroll moves no terminal lines
  p->flush();
  p->shutdown();
  t.feed(drain(out.fd[0]));
  // The line above the display, one line for the scroll, one more for the
  // prompt below the screen.
  ASSERT_EQ(t.scrollback.size(), 3u);
  EXPECT_EQ(fake::Terminal::text_of(t.scrollback[1]), "row 0");
  EXPECT_EQ(fake::Terminal::text_of(t.scrollback[2]), "row 1");
  EXPECT_EQ(t.text(23), "row 25");
  EXPECT_EQ(t.y, 24);
}

// Keys come from the terminal in its raw form, escape sequences and all, and
// the terminal's mode is as it was once the presenter is done.
TEST_F(TerminalPresenterRunTest, KeysFromTheTerminalInItsOwnMode) {
  int master = -1, slave = -1;
  ASSERT_NO_FATAL_FAILURE(open_pty(&master, &slave));
  termios before{}, during{}, after{};
  ASSERT_EQ(::tcgetattr(slave, &before), 0);
  reset_keyboard();

  TerminalOptions o = options_on(out.fd[1], err.fd[1], 80, 25);
  o.keyboard = true;
  o.key_fd = slave;
  auto p = make_terminal_presenter_with(o);
  ASSERT_TRUE(terminal_keys_active());
  ASSERT_EQ(::tcgetattr(slave, &during), 0);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u) << "typed keys must not land in the drawing";
  EXPECT_NE(during.c_lflag & ISIG, 0u) << "Ctrl-C still interrupts";
  EXPECT_EQ(during.c_iflag & ICRNL, 0u);
  EXPECT_EQ(during.c_cc[VMIN], 1);

  const std::string typed = "\x1b[Aq\x1bOP\r";
  ASSERT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  EXPECT_EQ(terminal_readkey(-1), 0x4800);
  EXPECT_EQ(terminal_readkey(-1), 0x1071);
  EXPECT_EQ(terminal_readkey(-1), 0x3B00);
  EXPECT_EQ(terminal_readkey(-1), 0x1C0D);
  EXPECT_EQ(terminal_readkey(0), 0) << "nothing waiting: no wait";
  ASSERT_EQ(::write(master, "\x1b", 1), 1);
  EXPECT_EQ(terminal_readkey(-1), 0x011B) << "a lone Esc, once the rest did not come";
  // The keyboard BIOS reads the same terminal.
  ASSERT_EQ(::write(master, "\x1b[24~", 5), 5);
  EXPECT_TRUE(bios_keyready());
  EXPECT_EQ(bios_readkey(), 0x8600);

  p->shutdown();
  EXPECT_FALSE(terminal_keys_active());
  ASSERT_EQ(::tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
  ::close(slave);
  ::close(master);
  reset_keyboard();
}

TEST_F(TerminalPresenterRunTest, KeysNeverWaitOnATerminalThatHasGone) {
  int master = -1, slave = -1;
  ASSERT_NO_FATAL_FAILURE(open_pty(&master, &slave));
  TerminalOptions o = options_on(out.fd[1], err.fd[1], 80, 25);
  o.keyboard = true;
  o.key_fd = slave;
  auto p = make_terminal_presenter_with(o);
  ::close(master);
  EXPECT_EQ(terminal_readkey(-1), 0);
  EXPECT_EQ(terminal_readkey(-1), 0);
  p->shutdown();
  ::close(slave);
}

// Ctrl-Z or Ctrl-C typed while a frame is still on its way to the terminal
// (one that reads slowly under load) must not throw the frame away: the
// shadow copy counts it as shown, so its lines would never come back.
TEST_F(TerminalPresenterRunTest, SignalKeysKeepTheFrameOnItsWay) {
  for (const char* key : {"\x1a", "\x03", "\x1c"}) {
    int master = -1, slave = -1;
    ASSERT_NO_FATAL_FAILURE(open_pty(&master, &slave));
    reset_keyboard();
    reset_video();
    TerminalOptions o = options_on(slave, err.fd[1], 80, 25);
    o.keyboard = true;
    o.key_fd = slave;
    auto p = make_terminal_presenter_with(o);
    // More than the terminal takes in at once: the rest waits on its way.
    for (int frame = 0; frame < 3; ++frame) {
      for (int row = 0; row < kScreenRows; ++row) {
        put(0, row, "[" + std::to_string(frame * 100 + row) + "]" + std::string(70, 'a' + frame),
            static_cast<std::uint8_t>(0x10 + frame));
      }
      p->flush();
    }
    // The key reaches the terminal with no program in its foreground to
    // signal; what a key that follows it reads shows it has been dealt with.
    ASSERT_EQ(::write(master, key, 1), 1);
    ASSERT_EQ(::write(master, "q", 1), 1);
    EXPECT_EQ(terminal_readkey(-1), 0x1071);
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    fake::Terminal t(80, 25);
    t.feed(drain(master));
    EXPECT_EQ(t.text(24), "[224]" + std::string(70, 'c')) << int{key[0]};
    p->shutdown();
    ::close(slave);
    ::close(master);
  }
  reset_keyboard();
}

// The end and crash signals give the terminal back before the program dies
// of them; the restore bytes are sent to stderr here so the test can see them.
class TerminalPresenterDeathTest : public TerminalPresenterRunTest {};

void draw_then(int sig) {
  auto p = make_terminal_presenter_with(options_on(2, 2, 80, 25));
  put(0, 0, "drawn", 0x4F);
  p->flush();
  if (sig == SIGABRT) std::abort();
  ::raise(sig);
}

TEST_F(TerminalPresenterDeathTest, EndSignalsRestoreThenEndTheProgram) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    EXPECT_EXIT(draw_then(sig), testing::KilledBySignal(sig), "drawn.*\\[0m.*\\[\\?25h") << sig;
  }
}

TEST_F(TerminalPresenterDeathTest, CrashRestoresThenTakesItsCourse) {
  EXPECT_EXIT(draw_then(SIGABRT), testing::KilledBySignal(SIGABRT), "drawn.*\\[\\?25h");
}

// Ctrl-Z: the terminal is given back before the stop, taken again after it,
// and the display goes on below what the shell printed meanwhile, with only
// what changed.
TEST_F(TerminalPresenterRunTest, SuspendGivesBackAndResumeGoesOnBelow) {
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setpgid(0, 0);  // a group of its own, so that the stop is not discarded
    auto p = make_terminal_presenter_with(options_on(out.fd[1], err.fd[1], 80, 25));
    put(0, 0, "before", 0x07);
    p->flush();
    ::raise(SIGTSTP);
    put(0, 1, "after", 0x07);
    p->flush();
    p->shutdown();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
  ASSERT_TRUE(WIFSTOPPED(status));
  fake::Terminal t(80, 25);
  t.feed(drain(out.fd[0]));
  EXPECT_TRUE(t.autowrap) << "given back while stopped";
  EXPECT_TRUE(t.cursor_visible);
  EXPECT_EQ(t.y, 2);
  t.print("[1]+  Stopped");
  t.feed("\r\n");
  ::kill(pid, SIGCONT);
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  t.feed(drain(out.fd[0]));
  EXPECT_TRUE(t.faults.empty()) << t.faults.front();
  EXPECT_EQ(t.text(1), "before");
  EXPECT_EQ(t.text(2), "[1]+  Stopped");
  EXPECT_EQ(t.text(4), "after");
  for (int y = 5; y < 25; ++y) EXPECT_EQ(t.text(y), "") << y;
  EXPECT_EQ(t.y, 5);
}

// A terminal on a pseudo-terminal that answers what the presenter asks, as
// the model terminal does, from a thread of its own.
class AnsweringTerminal {
 public:
  AnsweringTerminal(int cols, int rows, bool has_sync) : t_(cols, rows) {
    t_.has_sync = has_sync;
    open_pty(&master_, &slave_);
    termios raw{};
    ::tcgetattr(slave_, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave_, TCSANOW, &raw);
    thread_ = std::thread([this] { serve(); });
  }
  ~AnsweringTerminal() {
    stop();
    ::close(slave_);
    ::close(master_);
  }
  int slave() const { return slave_; }
  // Everything the terminal has received (once stopped).
  const std::string& sent() const { return sent_; }
  // Stops answering once everything written so far has been taken in.
  fake::Terminal& stop() {
    if (thread_.joinable()) {
      done_ = true;
      thread_.join();
    }
    return t_;
  }
  template <typename F>
  void with(F f) {
    std::lock_guard<std::mutex> lock(mu_);
    f(t_);
  }

 private:
  void serve() {
    char buf[4096];
    for (;;) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) {
        if (done_) return;
        continue;
      }
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) return;
      std::lock_guard<std::mutex> lock(mu_);
      sent_.append(buf, static_cast<std::size_t>(n));
      t_.feed(std::string(buf, static_cast<std::size_t>(n)));
      if (!t_.answers.empty()) {
        EXPECT_EQ(::write(master_, t_.answers.data(), t_.answers.size()),
                  static_cast<ssize_t>(t_.answers.size()));
        t_.answers.clear();
      }
    }
  }
  fake::Terminal t_;
  std::string sent_;
  int master_ = -1, slave_ = -1;
  std::mutex mu_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

TerminalOptions options_on_pty(int fd) {
  TerminalOptions o;
  o.out_fd = fd;
  o.err_fd = fd;
  o.keyboard = true;
  o.key_fd = fd;
  return o;
}

// The display starts on the cursor's line when it is empty and below it when
// text stands there; frames are synchronized updates where the terminal says
// it has them.
TEST_F(TerminalPresenterRunTest, AsksTheTerminalWhereTheCursorIs) {
  const struct {
    const char* before;
    bool has_sync;
    int first;
  } cases[] = {
      {"", false, 0},
      {"abc", false, 1},
      {"", true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.before) + (c.has_sync ? " sync" : ""));
    reset_video();
    AnsweringTerminal term(80, 25, c.has_sync);
    term.with([&](fake::Terminal& t) { t.print(c.before); });
    auto p = make_terminal_presenter_with(options_on_pty(term.slave()));
    put(0, 0, "[  1] Alpha", 0x07);
    p->flush();
    p->shutdown();
    fake::Terminal& t = term.stop();
    EXPECT_TRUE(t.faults.empty()) << t.faults.front();
    EXPECT_EQ(t.text(0), c.first == 0 ? "[  1] Alpha" : c.before);
    EXPECT_EQ(t.text(c.first), "[  1] Alpha");
    EXPECT_EQ(t.y, c.first + 1);
    EXPECT_FALSE(t.sync_on);
    EXPECT_EQ(term.sent().find("\x1b[?2026h") != std::string::npos, c.has_sync);
    EXPECT_EQ(term.sent().find("\x1b[?25l") != std::string::npos, !c.has_sync);
  }
}

// A size change: the presenter asks where the cursor went, and the lines
// that are still where they were are drawn over in place.
TEST_F(TerminalPresenterRunTest, ResizeDrawsTheLinesStillThereInPlace) {
  AnsweringTerminal term(80, 25, false);
  auto p = make_terminal_presenter_with(options_on_pty(term.slave()));
  for (int row = 0; row < 5; ++row) put(0, row, "line " + std::to_string(row), 0x07);
  p->flush();
  // Let the terminal take the frame in before it changes size.
  int y = -1;
  for (int i = 0; i < 400 && y != 4; ++i) {
    ::usleep(5000);
    term.with([&](fake::Terminal& t) { y = t.y; });
  }
  term.with([](fake::Terminal& t) { t.resize(60, 20, true); });
  winsize ws{};
  ws.ws_col = 60;
  ws.ws_row = 20;
  ASSERT_EQ(::ioctl(term.slave(), TIOCSWINSZ, &ws), 0);
  ::raise(SIGWINCH);
  put(0, 1, "LINE 1", 0x4F);
  p->flush();
  p->shutdown();
  fake::Terminal& t = term.stop();
  EXPECT_TRUE(t.faults.empty()) << t.faults.front();
  EXPECT_EQ(t.text(1), "LINE 1");
  EXPECT_EQ(t.text(5), "");
  EXPECT_EQ(t.y, 5);
  EXPECT_TRUE(t.scrollback.empty());
}

}  // namespace
}  // namespace platform
