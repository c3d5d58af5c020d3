// The terminal the terminal presenter draws on: its descriptors, its mode,
// and giving it back on every way out of the program.
//
// While taken, the terminal neither echoes nor edits lines (so keys typed
// during the run do not land in the drawing, and a key reads as soon as it is
// pressed: VMIN=1), signals still act (Ctrl-C interrupts), and the handlers of
// the signals that end or stop the program give it back first: the bytes of
// the last frame's restore sequence, then the mode as it was. A crash signal
// gives it back and then takes its course; Ctrl-Z gives it back, stops, and on
// resumption takes the terminal again and asks for a full redraw.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Takes the terminal for drawing on out_fd. With `keyboard`, keys come from
// key_fd when it is given (tests), else from standard input when it is a
// terminal, otherwise from /dev/tty; the mode is set on that terminal. err_fd
// takes the note written after giving back.
void tty_take(int out_fd, int err_fd, bool keyboard, int key_fd = -1);

// Writes a frame, with the signals that act on the terminal held off, and
// makes `restore` the bytes that give the terminal back after it. False,
// writing nothing, when the program was resumed or the terminal changed size
// since that was last taken (tty_take_continued, tty_take_resized): the
// frame was made for a terminal that is no longer as it was.
bool tty_write_frame(const std::string& frame, const std::string& restore);

// A note for the user, written to err_fd once the terminal has been given
// back; at most kTtyNoteCap bytes of it are kept.
constexpr std::size_t kTtyNoteCap = 8192;
void tty_set_note(const char* note, std::size_t len);

// Gives the terminal back and puts the signal handlers back as they were.
// Later calls do nothing until the next tty_take.
void tty_give_back();

// The terminal's size in columns and rows; false when it does not say.
bool tty_size(int* cols, int* rows);

// Whether standard output is a terminal the frames can be drawn on (on
// Windows: a console that takes escape sequences).
bool tty_stdout_is_terminal();

// The kind of terminal, as TERM names it; on Windows, where the console
// needs no TERM, "windows-console" unless TERM is set.
const char* tty_term();

// Whether the terminal shows UTF-8: as the locale's character set says
// (LC_ALL, LC_CTYPE, LANG); always on Windows, whose console takes the
// frames as UTF-16.
bool tty_utf8();

// The descriptor keys are read from; -1 when there is none. On Windows 0
// also stands for the console's own input (CONIN$) when standard input is
// redirected.
int tty_input_fd();

// What the terminal says of itself (see tty_probe); -1 where it did not say.
struct TtyProbe {
  int row = -1;               // of the cursor, 0 at the top
  int col = -1;               // of the cursor, 0 at the left
  bool synchronized = false;  // it has synchronized output (DEC mode 2026)
};

// Asks the terminal where its cursor is, and with `modes` whether it has
// synchronized output, waiting up to timeout_ms for the answer. Nothing is
// asked when there is no terminal to read from or keys typed ahead wait to be
// read (they are left for whoever reads next, the shell once the terminal is
// given back). An answer that comes too late is not taken for keys.
enum class ProbeResult { kAnswered, kNotAsked, kNoAnswer };
ProbeResult tty_probe(bool modes, int timeout_ms, TtyProbe* probe);

// Reads what the keyboard has sent, waiting up to timeout_ms (-1: for ever).
// The count of bytes; 0 when nothing came in time or a signal interrupted the
// wait; -1 when the input has ended.
long tty_read(unsigned char* buf, std::size_t n, int timeout_ms);

// True once after the program was resumed from a stop (the screen needs
// drawing anew) or the terminal changed size.
bool tty_take_continued();
bool tty_take_resized();

}  // namespace platform
