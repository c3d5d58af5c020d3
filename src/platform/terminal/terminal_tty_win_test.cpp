// The terminal presenter on the Windows console, through the console seam:
// a console of the test's own takes the modes, shows the frames on an
// in-memory terminal and hands out the input records queued for it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <thread>

#include "platform/dos/cleanup.h"
#include "platform/pc/display.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/video.h"
#include "platform/terminal/console_seam.h"
#include "platform/terminal/terminal_fake.h"
#include "platform/terminal/terminal_presenter.h"
#include "platform/terminal/terminal_tty.h"

namespace platform {
namespace {

constexpr DWORD kVtModes = ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN;
// What a console starts with.
constexpr DWORD kOutStart = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
constexpr DWORD kInStart = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                           ENABLE_MOUSE_INPUT | ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS;

HANDLE fake_handle(int n) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x1000 + n)); }
const HANDLE kIn = fake_handle(0), kOut = fake_handle(1), kErr = fake_handle(2),
             kConin = fake_handle(3);

struct FakeConsole {
  bool out_console = true;  // else standard output is a file or a pipe
  bool in_console = true;   // else standard input is
  bool takes_vt = true;     // Windows 10 and later
  bool wine = false;
  DWORD out_mode = kOutStart;
  DWORD in_mode = kInStart;
  fake::Terminal term{80, 25};
  std::deque<INPUT_RECORD> input;
  std::deque<INPUT_RECORD> later;  // comes once a wait finds nothing
  std::string err;                 // what standard error received
  int frames = 0;                  // writes to the console
  int flushes = 0;                 // of its input
  int conin_open = 0;
  std::vector<std::string> faults;
};

FakeConsole* fc = nullptr;

bool is_console(HANDLE h) {
  return (h == kOut && fc->out_console) || (h == kIn && fc->in_console) || h == kConin;
}

DWORD* mode_of(HANDLE h) { return h == kOut ? &fc->out_mode : &fc->in_mode; }

HANDLE handle_of(int fd) { return fd >= 0 && fd <= 2 ? fake_handle(fd) : INVALID_HANDLE_VALUE; }
HANDLE open_input() {
  ++fc->conin_open;
  return kConin;
}
void close_input(HANDLE h) {
  if (h == kConin) --fc->conin_open;
}
BOOL get_mode(HANDLE h, DWORD* mode) {
  if (!is_console(h)) return FALSE;
  *mode = *mode_of(h);
  return TRUE;
}
BOOL set_mode(HANDLE h, DWORD mode) {
  if (!is_console(h) || (h == kOut && !fc->takes_vt && (mode & kVtModes) != 0)) return FALSE;
  *mode_of(h) = mode;
  return TRUE;
}
BOOL screen_info(HANDLE h, CONSOLE_SCREEN_BUFFER_INFO* info) {
  if (h != kOut || !fc->out_console) return FALSE;
  *info = CONSOLE_SCREEN_BUFFER_INFO{};
  info->dwSize = {static_cast<SHORT>(fc->term.cols), 9001};
  // The window at the bottom of what has been written, as the console keeps it.
  const SHORT top = 500;
  info->srWindow = {0, top, static_cast<SHORT>(fc->term.cols - 1),
                    static_cast<SHORT>(top + fc->term.rows - 1)};
  info->dwCursorPosition = {static_cast<SHORT>(fc->term.x), static_cast<SHORT>(top + fc->term.y)};
  return TRUE;
}
BOOL write_console(HANDLE h, const wchar_t* text, DWORD len, DWORD* written) {
  if (!is_console(h) || h != kOut) return FALSE;
  if ((fc->out_mode & kVtModes) != kVtModes) {
    fc->faults.push_back("written while the console takes no escape sequences");
  }
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(len), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(len), utf8.data(), n, nullptr, nullptr);
  fc->term.feed(utf8);
  ++fc->frames;
  *written = len;
  return TRUE;
}
BOOL write_file(HANDLE h, const void* bytes, DWORD len, DWORD* written) {
  if (h != kErr) return FALSE;
  fc->err.append(static_cast<const char*>(bytes), len);
  *written = len;
  return TRUE;
}
// Never waits: what a test wants read it queues first, and an empty queue
// with no time limit is a console that has gone.
DWORD wait_input(HANDLE h, DWORD ms) {
  if (!is_console(h)) return WAIT_FAILED;
  if (fc->input.empty()) fc->input.swap(fc->later);
  if (!fc->input.empty()) return WAIT_OBJECT_0;
  return ms == INFINITE ? WAIT_FAILED : WAIT_TIMEOUT;
}
BOOL read_input(HANDLE h, INPUT_RECORD* recs, DWORD len, DWORD* read) {
  if (!is_console(h) || fc->input.empty()) return FALSE;
  *read = 0;
  while (*read < len && !fc->input.empty()) {
    const INPUT_RECORD r = fc->input.front();
    fc->input.pop_front();
    // The window takes the size the event tells (here its own, not the
    // buffer's) as the event is read.
    const COORD size = r.Event.WindowBufferSizeEvent.dwSize;
    if (r.EventType == WINDOW_BUFFER_SIZE_EVENT) fc->term.resize(size.X, size.Y, true);
    recs[(*read)++] = r;
  }
  return TRUE;
}
BOOL flush_input(HANDLE h) {
  fc->input.clear();
  ++fc->flushes;
  return is_console(h);
}
bool garbles_sequences() { return fc->wine; }

INPUT_RECORD key_record(WORD vk, wchar_t ch, BOOL down = TRUE) {
  INPUT_RECORD r{};
  r.EventType = KEY_EVENT;
  r.Event.KeyEvent.bKeyDown = down;
  r.Event.KeyEvent.wRepeatCount = 1;
  r.Event.KeyEvent.wVirtualKeyCode = vk;
  r.Event.KeyEvent.uChar.UnicodeChar = ch;
  return r;
}

INPUT_RECORD size_record(int cols, int rows) {
  INPUT_RECORD r{};
  r.EventType = WINDOW_BUFFER_SIZE_EVENT;
  r.Event.WindowBufferSizeEvent.dwSize = {static_cast<SHORT>(cols), static_cast<SHORT>(rows)};
  return r;
}

using fake::put;

TerminalOptions on_console(bool keyboard) {
  TerminalOptions o;
  o.keyboard = keyboard;
  return o;
}

class ConsoleTtyTest : public testing::Test {
 protected:
  void SetUp() override {
    fc = &console;
    ConsoleOps& ops = console_ops();
    ops = ConsoleOps{handle_of,  open_input,  close_input,   get_mode,
                     set_mode,   screen_info, write_console, write_file,
                     wait_input, read_input,  flush_input,   garbles_sequences};
    reset_video();
    reset_keyboard();
  }
  void TearDown() override {
    reset_cleanup();
    reset_console_ops();
    reset_video();
    reset_keyboard();
    fc = nullptr;
  }
  FakeConsole console;
};

// auto draws on a console that takes escape sequences and nowhere else, and
// the command line, MODCAT_DISPLAY and TERM choose as they do on Linux.
TEST_F(ConsoleTtyTest, TheConsoleIsDrawnOnWhereItTakesEscapeSequences) {
  static const struct {
    const char* what;
    bool out_console, takes_vt, wine;
    DisplayChoice choice;
    const char* display_env;
    const char* term;  // null: unset
    bool drawn;
  } cases[] = {
      {"a Windows 10 console", true, true, false, DisplayChoice::kEnv, nullptr, nullptr, true},
      {"--display=auto", true, true, false, DisplayChoice::kAuto, "plain", nullptr, true},
      {"an older console", true, false, false, DisplayChoice::kEnv, nullptr, nullptr, false},
      {"output redirected, or NUL", false, true, false, DisplayChoice::kEnv, nullptr, nullptr,
       false},
      {"TERM=dumb", true, true, false, DisplayChoice::kEnv, nullptr, "dumb", false},
      {"TERM of a terminal emulator", true, true, false, DisplayChoice::kEnv, nullptr, "xterm",
       true},
      {"MODCAT_DISPLAY=plain", true, true, false, DisplayChoice::kEnv, "plain", nullptr, false},
      {"--display=plain", true, true, false, DisplayChoice::kPlain, "terminal", nullptr, false},
      {"--display=terminal, redirected", false, true, false, DisplayChoice::kTerminal, nullptr,
       nullptr, true},
      {"Wine's console", true, true, true, DisplayChoice::kEnv, nullptr, nullptr, false},
      {"Wine's, MODCAT_DISPLAY=terminal", true, true, true, DisplayChoice::kEnv, "terminal",
       nullptr, true},
  };
  const char* term_was = std::getenv("TERM");
  const std::string term_saved = term_was != nullptr ? term_was : "";
  for (const auto& c : cases) {
    console = FakeConsole{};
    console.out_console = c.out_console;
    console.takes_vt = c.takes_vt;
    console.wine = c.wine;
    _putenv_s("MODCAT_DISPLAY", c.display_env != nullptr ? c.display_env : "");
    _putenv_s("TERM", c.term != nullptr ? c.term : "");
    set_display_choice(c.choice, ColorChoice::kAuto);
    install_terminal_display();
    display_init();
    EXPECT_EQ(tty_input_fd() >= 0, c.drawn) << c.what;
    EXPECT_EQ(console.out_mode,
              c.drawn && c.out_console && c.takes_vt ? kOutStart | kVtModes : kOutStart)
        << c.what;
    display_shutdown();
    EXPECT_EQ(console.out_mode, kOutStart) << c.what << ": the mode as it was";
    EXPECT_EQ(console.in_mode, kInStart) << c.what;
  }
  set_display_choice(DisplayChoice::kEnv, ColorChoice::kAuto);
  set_terminal_display(nullptr);
  _putenv_s("MODCAT_DISPLAY", "plain");
  _putenv_s("TERM", term_saved.c_str());
}

// The frames reach the console in its virtual-terminal mode, one write each;
// the restore sequence comes before the modes go back.
TEST_F(ConsoleTtyTest, DrawsAndGivesTheConsoleBack) {
  auto p = make_terminal_presenter_with(on_console(true));
  EXPECT_EQ(console.out_mode, kOutStart | kVtModes) << "wrapping as the console had it";
  EXPECT_EQ(console.in_mode & (ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT), 0u);
  EXPECT_NE(console.in_mode & ENABLE_PROCESSED_INPUT, 0u) << "Ctrl-C still ends the run";
  EXPECT_NE(console.in_mode & ENABLE_WINDOW_INPUT, 0u) << "size changes come as events";
  put(0, 0, "[  1] Alpha", 0x07);
  put(0, 1, std::string(80, '\xcd'), 0x1E);  // a full line, the last column too
  p->flush();
  EXPECT_EQ(console.frames, 1);
  put(7, 3, "\xdb\xdf\xdb", 0xDE);
  p->pause(1);
  EXPECT_EQ(console.frames, 2);
  p->shutdown();
  EXPECT_EQ(console.out_mode, kOutStart);
  EXPECT_EQ(console.in_mode, kInStart);
  EXPECT_TRUE(console.faults.empty()) << console.faults.front();
  EXPECT_TRUE(console.term.faults.empty()) << console.term.faults.front();
  EXPECT_EQ(console.term.text(0), "[  1] Alpha");
  std::string double_line;
  for (int i = 0; i < 80; ++i) double_line += "\u2550";
  EXPECT_EQ(console.term.text(1), double_line);
  EXPECT_EQ(console.term.text(3), "       \u2588\u2580\u2588");
  EXPECT_EQ(console.term.y, 4) << "the prompt comes below the last row drawn";
  EXPECT_EQ(console.term.x, 0);
  EXPECT_TRUE(console.term.cursor_visible);
  EXPECT_EQ(console.term.sgr, fake::Sgr{});
  EXPECT_EQ(console.err, "");
  const int frames = console.frames;
  p->shutdown();
  EXPECT_EQ(console.frames, frames) << "given back once";
}

// Ctrl-C, Ctrl-Break and closing the window end the run on the console's
// own thread: the console is given back there, with the note and without
// the keys typed ahead.
TEST_F(ConsoleTtyTest, AnEndingFromOutsideGivesTheConsoleBack) {
  console.term = fake::Terminal(60, 20);
  auto p = make_terminal_presenter_with(on_console(true));
  put(0, 0, std::string(70, 'x'), 0x07);
  p->flush();
  console.input.push_back(key_record('Q', L'q'));
  // As the console's control handler does it, on a thread of its own.
  std::thread([] {
    hold_endings();
    end_from_outside();
    release_endings();
  }).join();
  EXPECT_EQ(console.out_mode, kOutStart);
  EXPECT_EQ(console.in_mode, kInStart);
  EXPECT_EQ(console.flushes, 1);
  EXPECT_TRUE(console.input.empty());
  EXPECT_EQ(console.err, "modcat: the 80x25 screen was clipped to the 60x20 terminal\n");
  EXPECT_TRUE(console.faults.empty()) << console.faults.front();
  EXPECT_EQ(console.term.text(0), std::string(60, 'x'));
  EXPECT_EQ(console.term.y, 1);
  EXPECT_TRUE(console.term.cursor_visible);
  const int frames = console.frames;
  const std::string err = console.err;
  p->shutdown();
  EXPECT_EQ(console.frames, frames) << "nothing more once given back";
  EXPECT_EQ(console.err, err);
}

// Keys come from the input records as the keyboard BIOS gives them: each
// press once, releases and modifiers alone passed over.
TEST_F(ConsoleTtyTest, KeysFromTheConsole) {
  for (bool redirected : {false, true}) {
    console = FakeConsole{};
    console.in_console = !redirected;
    auto p = make_terminal_presenter_with(on_console(true));
    ASSERT_TRUE(terminal_keys_active()) << redirected;
    EXPECT_EQ(console.conin_open, redirected ? 1 : 0) << "CONIN$ when standard input is a file";
    INPUT_RECORD twice = key_record('Z', L'z');
    twice.Event.KeyEvent.wRepeatCount = 2;
    for (const INPUT_RECORD& r :
         {key_record(VK_UP, 0), key_record(VK_UP, 0, FALSE), key_record(VK_SHIFT, 0),
          key_record('Q', L'q'), key_record(VK_F1, 0), key_record(VK_RETURN, L'\r'), twice}) {
      console.input.push_back(r);
    }
    EXPECT_EQ(terminal_readkey(-1), 0x4800);
    EXPECT_EQ(terminal_readkey(-1), 0x1071);
    EXPECT_EQ(terminal_readkey(-1), 0x3B00);
    EXPECT_EQ(terminal_readkey(-1), 0x1C0D);
    EXPECT_EQ(terminal_readkey(-1), 0x2C7A);
    EXPECT_EQ(terminal_readkey(-1), 0x2C7A);
    EXPECT_EQ(terminal_readkey(0), 0) << "nothing waiting: no wait";
    console.input.push_back(key_record(VK_ESCAPE, 0));
    EXPECT_EQ(terminal_readkey(-1), 0x011B) << "Esc, which Wine gives no character";
    // The keyboard BIOS reads the same console.
    console.input.push_back(key_record(VK_F12, 0));
    EXPECT_TRUE(bios_keyready());
    EXPECT_EQ(bios_readkey(), 0x8600);
    EXPECT_EQ(terminal_readkey(-1), 0) << "a console that has gone: no hang";
    p->shutdown();
    EXPECT_FALSE(terminal_keys_active());
    EXPECT_EQ(console.conin_open, 0);
    EXPECT_EQ(console.in_mode, kInStart);
    reset_keyboard();
  }
}

// A window made larger shows what its smaller size had cut, whether the
// console says so with a buffer-size event, which ends a wait for a key, or
// only in its window, as Wine's does, seen at the next frame.
TEST_F(ConsoleTtyTest, AResizedWindowIsDrawnAtItsSize) {
  for (bool event : {true, false}) {
    console = FakeConsole{};
    console.term = fake::Terminal(60, 20);
    reset_video();
    auto p = make_terminal_presenter_with(on_console(true));
    put(0, 0, std::string(70, 'y'), 0x07);
    p->flush();
    EXPECT_EQ(console.term.text(0), std::string(60, 'y'));
    if (event) {
      console.input.push_back(size_record(80, 25));
      console.later.push_back(key_record('Q', L'q'));
      EXPECT_EQ(terminal_readkey(-1), 0x1071);
    } else {
      console.term.resize(80, 25, true);
      p->flush();
    }
    EXPECT_EQ(console.term.text(0), std::string(70, 'y')) << event;
    p->shutdown();
    EXPECT_TRUE(console.term.faults.empty()) << console.term.faults.front();
  }
}

}  // namespace
}  // namespace platform
