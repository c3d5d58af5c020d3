// The terminal on Windows: the console of Windows 10 and later, which takes
// the same escape sequences as a terminal once virtual-terminal processing
// is on. While taken, its output mode has that, and DISABLE_NEWLINE_AUTO_RETURN
// so that a line filled to its last column waits for the next character
// before it wraps, as a terminal's does; its input mode neither echoes nor
// edits lines, Ctrl-C still ends the run (through the console's control
// handler, cleanup_win.cpp), and the console's buffer-size events come in
// with the keys. Both modes are put back on every way out, the restore
// sequence of the last frame written first, while the console still takes
// it.
//
// Keys come from ReadConsoleInputW, turned into the bytes a terminal sends
// (console_keys.h). The console says where its cursor is and how large its
// window is without being asked, and it has no stop or resume.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/dos/cleanup.h"
#include "platform/terminal/console_keys.h"
#include "platform/terminal/console_seam.h"
#include "platform/terminal/terminal_render.h"
#include "platform/terminal/terminal_tty.h"

namespace platform {

namespace {

constexpr std::size_t kMaxRestore = 256;
constexpr std::size_t kStashCap = 256;
constexpr DWORD kOutputModes =
    ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN;
// Keys one at a time, unseen; Ctrl-C as the console's control event; size
// changes as input events.
constexpr DWORD kInputOn = ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT;
constexpr DWORD kInputOff = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;

// Everything the ending from outside reads lives in fixed storage, and is
// only changed with the endings held off: the console's control handler
// runs on a thread of its own.
struct TtyModule {
  bool taken = false;
  HANDLE out = INVALID_HANDLE_VALUE;
  HANDLE err = INVALID_HANDLE_VALUE;
  HANDLE in = INVALID_HANDLE_VALUE;
  int in_fd = -1;
  bool own_in = false;       // CONIN$, opened here
  bool out_console = false;  // frames go to the console as UTF-16
  bool have_out_mode = false;
  bool have_in_mode = false;
  DWORD out_saved = 0;  // the modes as the program found them
  DWORD in_saved = 0;
  char restore[kMaxRestore] = {};
  std::size_t restore_len = 0;
  char note[kTtyNoteCap] = {};
  std::size_t note_len = 0;
  int cols = 0;  // the window's size as last taken
  int rows = 0;
  bool resized = false;  // since tty_take_resized last said so
  // Keys read from the console, not yet read by the presenter.
  unsigned char stash[kStashCap] = {};
  std::size_t stash_len = 0;
  LPTOP_LEVEL_EXCEPTION_FILTER old_filter = nullptr;
};

TtyModule g;
// A frame in UTF-16, for the console; kept apart from g, which tty_take
// resets.
wchar_t g_wide[kMaxFrameBytes];

bool valid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

void write_bytes(HANDLE h, const char* p, std::size_t n) {
  while (n > 0) {
    DWORD w = 0;
    const auto ask = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
    if (!console_ops().write_file(h, p, ask, &w) || w == 0) return;
    p += w;
    n -= w;
  }
}

void write_wide(const wchar_t* p, std::size_t n) {
  while (n > 0) {
    DWORD w = 0;
    if (!console_ops().write_console(g.out, p, static_cast<DWORD>(n), &w) || w == 0) return;
    p += w;
    n -= w;
  }
}

// UTF-8 bytes to the console in as few writes as the buffer allows, one for
// any frame: Wine's console loses an escape sequence split across two.
void write_console_utf8(const char* p, std::size_t n, wchar_t* buf, std::size_t cap) {
  while (n > 0) {
    std::size_t take = std::min(n, cap);
    // A character is never cut in two.
    while (take < n && take > 1 && (static_cast<unsigned char>(p[take]) & 0xC0) == 0x80) --take;
    const int len =
        MultiByteToWideChar(CP_UTF8, 0, p, static_cast<int>(take), buf, static_cast<int>(cap));
    if (len <= 0) return;
    write_wide(buf, static_cast<std::size_t>(len));
    p += take;
    n -= take;
  }
}

// The restore sequence and the saved modes; safe where the endings run.
void hand_back() {
  if (g.out_console) {
    wchar_t buf[kMaxRestore];
    write_console_utf8(g.restore, g.restore_len, buf, kMaxRestore);
  } else {
    write_bytes(g.out, g.restore, g.restore_len);
  }
  if (g.have_out_mode) console_ops().set_mode(g.out, g.out_saved);
  if (g.have_in_mode) console_ops().set_mode(g.in, g.in_saved);
}

// Runs inside the console's control handler, with the endings held, before
// the event ends the program. The keys typed before it were for this run,
// not for the shell.
void give_back_on_ending() {
  if (!g.taken) return;
  if (g.have_in_mode) console_ops().flush_input(g.in);
  hand_back();
  write_bytes(g.err, g.note, g.note_len);
  g.taken = false;
}

// A crash gives the console back, then takes its course.
LONG WINAPI on_crash(EXCEPTION_POINTERS* info) {
  if (g.taken) {
    hand_back();
    g.taken = false;
  }
  return g.old_filter != nullptr ? g.old_filter(info) : EXCEPTION_CONTINUE_SEARCH;
}

bool window_size(int* cols, int* rows) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!console_ops().screen_info(g.out, &info)) return false;
  const int c = info.srWindow.Right - info.srWindow.Left + 1;
  const int r = info.srWindow.Bottom - info.srWindow.Top + 1;
  if (c <= 0 || r <= 0) return false;
  *cols = c;
  *rows = r;
  return true;
}

// A window whose size differs from the one last taken counts as resized,
// whether or not the console sent an event for it (Wine's sends none).
void note_window_size() {
  int cols = 0, rows = 0;
  if (window_size(&cols, &rows) && (cols != g.cols || rows != g.rows)) {
    g.cols = cols;
    g.rows = rows;
    g.resized = true;
  }
}

void open_input(int key_fd) {
  const ConsoleOps& ops = console_ops();
  DWORD mode = 0;
  if (key_fd >= 0) {
    g.in = ops.handle_of(key_fd);
    g.in_fd = key_fd;
    return;
  }
  HANDLE in = ops.handle_of(0);
  if (valid(in) && ops.get_mode(in, &mode)) {
    g.in = in;
    g.in_fd = 0;
    return;
  }
  // Standard input is a file or a pipe: keys come from the console itself.
  in = ops.open_input();
  if (valid(in)) {
    g.in = in;
    g.in_fd = 0;
    g.own_in = true;
  }
}

void set_modes() {
  const ConsoleOps& ops = console_ops();
  DWORD mode = 0;
  if (ops.get_mode(g.out, &mode)) {
    g.out_console = true;
    g.out_saved = mode;
    // A console before Windows 10 refuses: the frames go as they are.
    g.have_out_mode = ops.set_mode(g.out, mode | kOutputModes);
  }
  if (valid(g.in) && ops.get_mode(g.in, &mode)) {
    g.in_saved = mode;
    g.have_in_mode = ops.set_mode(g.in, (mode | kInputOn) & ~kInputOff);
  }
}

// Keys of one record into the stash (a repeat beyond its room is dropped,
// as a full BIOS buffer drops a key); a size event noted.
void take_record(const INPUT_RECORD& rec) {
  if (rec.EventType == WINDOW_BUFFER_SIZE_EVENT) {
    g.resized = true;
    return;
  }
  if (rec.EventType != KEY_EVENT) return;
  unsigned char bytes[kMaxKeyBytes];
  const std::size_t n = console_key_bytes(rec.Event.KeyEvent, bytes);
  for (WORD i = 0; n > 0 && i < std::max<WORD>(rec.Event.KeyEvent.wRepeatCount, 1); ++i) {
    if (g.stash_len + n > kStashCap) return;
    std::memcpy(g.stash + g.stash_len, bytes, n);
    g.stash_len += n;
  }
}

// Reads the records that wait (there is one at least); false when the
// console's input has gone.
bool read_records() {
  INPUT_RECORD recs[kStashCap / kMaxKeyBytes];
  DWORD got = 0;
  if (!console_ops().read_input(g.in, recs, static_cast<DWORD>(std::size(recs)), &got)) {
    return false;
  }
  for (DWORD i = 0; i < got; ++i) take_record(recs[i]);
  return true;
}

long take_stash(unsigned char* buf, std::size_t n) {
  const std::size_t k = std::min(n, g.stash_len);
  std::memcpy(buf, g.stash, k);
  std::memmove(g.stash, g.stash + k, g.stash_len - k);
  g.stash_len -= k;
  return static_cast<long>(k);
}

// Milliseconds left of timeout_ms since start; INFINITE for -1.
DWORD left_of(int timeout_ms, ULONGLONG start) {
  if (timeout_ms < 0) return INFINITE;
  const ULONGLONG spent = GetTickCount64() - start;
  return spent >= static_cast<ULONGLONG>(timeout_ms) ? 0 : static_cast<DWORD>(timeout_ms - spent);
}

}  // namespace

void tty_take(int out_fd, int err_fd, bool keyboard, int key_fd) {
  tty_give_back();
  hold_endings();
  g = TtyModule{};
  g.out = console_ops().handle_of(out_fd);
  g.err = console_ops().handle_of(err_fd);
  if (keyboard) open_input(key_fd);
  set_modes();
  window_size(&g.cols, &g.rows);
  install_end_signals();
  set_end_signal_hook(give_back_on_ending);
  g.old_filter = SetUnhandledExceptionFilter(on_crash);
  g.taken = true;
  release_endings();
}

bool tty_write_frame(const std::string& frame, const std::string& restore) {
  hold_endings();
  bool written = true;
  if (g.taken) note_window_size();
  if (g.taken && g.resized) {
    written = false;
  } else if (g.taken) {
    if (g.out_console) {
      write_console_utf8(frame.data(), frame.size(), g_wide, std::size(g_wide));
    } else {
      write_bytes(g.out, frame.data(), frame.size());
    }
    g.restore_len = std::min(restore.size(), kMaxRestore);
    std::memcpy(g.restore, restore.data(), g.restore_len);
  }
  release_endings();
  return written;
}

void tty_set_note(const char* note, std::size_t len) {
  hold_endings();
  g.note_len = std::min(len, kTtyNoteCap);
  std::memcpy(g.note, note, g.note_len);
  release_endings();
}

void tty_give_back() {
  hold_endings();
  if (g.taken) {
    hand_back();
    write_bytes(g.err, g.note, g.note_len);
    g.taken = false;
    set_end_signal_hook(nullptr);
    SetUnhandledExceptionFilter(g.old_filter);
    if (g.own_in) console_ops().close_input(g.in);
    g.in = INVALID_HANDLE_VALUE;
    g.in_fd = -1;
    g.own_in = false;
  }
  release_endings();
}

bool tty_size(int* cols, int* rows) { return window_size(cols, rows); }

bool tty_stdout_is_terminal() {
  const ConsoleOps& ops = console_ops();
  HANDLE out = ops.handle_of(1);
  DWORD mode = 0;
  // A file, a pipe or NUL is no console; and on a console that garbles the
  // frames the plain text is the better choice, unless asked otherwise.
  if (!valid(out) || !ops.get_mode(out, &mode) || ops.garbles_sequences()) return false;
  if ((mode & kOutputModes) == kOutputModes) return true;
  // Only a console that takes escape sequences can be drawn on: tried, and
  // put back until the terminal is taken.
  if (!ops.set_mode(out, mode | kOutputModes)) return false;
  ops.set_mode(out, mode);
  return true;
}

const char* tty_term() {
  const char* term = std::getenv("TERM");
  return term != nullptr ? term : "windows-console";
}

bool tty_utf8() { return true; }

int tty_input_fd() { return g.taken ? g.in_fd : -1; }

long tty_read(unsigned char* buf, std::size_t n, int timeout_ms) {
  if (tty_input_fd() < 0) return -1;
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    if (g.stash_len > 0) return take_stash(buf, n);
    const DWORD wait = console_ops().wait_input(g.in, left_of(timeout_ms, start));
    if (wait == WAIT_TIMEOUT) return 0;
    if (wait != WAIT_OBJECT_0 || !read_records()) return -1;
    // A size change ends the wait as SIGWINCH does on POSIX: the caller draws.
    if (g.stash_len == 0 && (g.resized || left_of(timeout_ms, start) == 0)) return 0;
  }
}

ProbeResult tty_probe(bool, int, TtyProbe* probe) {
  *probe = TtyProbe{};
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!g.taken || !console_ops().screen_info(g.out, &info)) return ProbeResult::kNotAsked;
  // Whether it has synchronized output the console could only say through
  // its input, among the keys: it is taken to have none.
  const int row = info.dwCursorPosition.Y - info.srWindow.Top;
  probe->row = row >= 0 && info.dwCursorPosition.Y <= info.srWindow.Bottom ? row : -1;
  probe->col = info.dwCursorPosition.X - info.srWindow.Left;
  return ProbeResult::kAnswered;
}

bool tty_take_continued() { return false; }

bool tty_take_resized() {
  note_window_size();
  const bool resized = g.resized;
  g.resized = false;
  return resized;
}

}  // namespace platform
