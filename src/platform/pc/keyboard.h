// The keyboard BIOS (interrupt 16h) over the terminal or standard input.
//
// On a terminal one key is read in raw mode and the terminal mode is restored
// afterwards; otherwise one byte is read. At the end of input (or with no input
// at all) a read returns at once, so an unattended run never hangs.
#pragma once

#include <cstdint>

namespace platform {

// Function 00h: waits for a key and removes it. The character code is in the
// low byte, the scan code in the high byte; 0 at the end of input.
std::uint16_t bios_readkey();
// Function 01h: true when a key is waiting; never waits, never removes it.
bool bios_keyready();

// Where the keys come from while a terminal display holds the terminal (its
// escape sequences and all, even when standard input is redirected): the
// terminal display adapter sets it when it takes a terminal. `active` tells
// whether it holds one now; `read` waits up to timeout_ms (-1: for ever) and
// gives 0 when no key came.
struct TerminalKeys {
  bool (*active)() = nullptr;
  std::uint16_t (*read)(int timeout_ms) = nullptr;
};
void set_terminal_keys(TerminalKeys keys);

// For tests: keys to deliver before any real input (up to 64 waiting).
void push_keys_for_tests(const std::uint16_t* keys, int count);
void reset_keyboard();

// The system's part (keyboard_posix.cpp, keyboard_win.cpp): one byte of
// standard input, read from a console or terminal as a key is pressed (the
// mode restored at once); waits up to timeout_ms (-1: for ever). -1: nothing
// within the time; -2: the input has ended. from_terminal tells whether a
// terminal or console sent it.
int read_input_byte(int timeout_ms, bool* from_terminal);

}  // namespace platform
