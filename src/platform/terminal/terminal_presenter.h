// The terminal presenter: the emulated screen drawn in colour in the terminal
// (see terminal_render.h for how), the bell as the terminal's bell, the
// pauses of the animations real, keys read from the terminal, and the
// terminal given back as it was on every way out (terminal_tty.h).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/pc/presenter.h"
#include "platform/terminal/terminal_render.h"

namespace platform {

// Whether the terminal presenter is the one to use: MODCAT_DISPLAY "plain"
// or "terminal" decides; otherwise standard output must be a terminal that
// can take escape sequences (TERM set and neither "dumb" nor "unknown").
bool terminal_wanted(const char* modcat_display, const char* term, bool stdout_is_tty);

// What the command line says of the display and its colours, beating the
// environment: kEnv leaves the display to MODCAT_DISPLAY (then to the kind of
// standard output); kAuto colours unless NO_COLOR is set, kAlways whatever it
// says, kNever not at all.
enum class DisplayChoice { kEnv, kAuto, kPlain, kTerminal };
enum class ColorChoice { kAuto, kAlways, kNever };
void set_display_choice(DisplayChoice display, ColorChoice color);

struct TerminalOptions {
  int out_fd = 1;
  int err_fd = 2;
  bool keyboard = true;  // take the keys from the terminal
  int key_fd = -1;       // for tests: the terminal the keys come from
  RenderConfig render;
  int cols = kScreenCols;  // the size when the terminal does not tell its own
  int rows = kScreenRows;
  // Ask whether the terminal has synchronized output. The Linux console does
  // not know the question's form and would print its last letter.
  bool ask_sync = true;
};

// The options for this process: descriptors 1 and 2, the colours from the
// colour choice, NO_COLOR and COLORTERM, blinking from MODCAT_BLINK and the
// colours, the glyphs from the terminal's character set, what to ask the
// terminal from its kind (tty_utf8, tty_term).
TerminalOptions terminal_options_from_env();

std::unique_ptr<Presenter> make_terminal_presenter_with(const TerminalOptions& options);

// Makes the terminal display the one display_init() chooses when
// MODCAT_DISPLAY or the kind of standard output asks for it (terminal_wanted).
// Called once at start-up by the program, before platform::startup().
void install_terminal_display();

// True while a terminal presenter holds a terminal to read keys from.
bool terminal_keys_active();
// The next key from that terminal as the keyboard BIOS gives it, waiting up
// to timeout_ms (-1: until one comes); 0 when none came or the terminal has
// gone.
std::uint16_t terminal_readkey(int timeout_ms);

}  // namespace platform
