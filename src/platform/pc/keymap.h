// Keys as the keyboard BIOS delivers them, from the bytes a terminal sends.
//
// A BIOS key is the character code in the low byte and the scan code of the
// PC keyboard in the high byte; keys without a character (function and cursor
// keys) have character code 0. The escape sequences of xterm, the Linux
// console, rxvt and tmux are understood, with their Shift, Alt and Ctrl forms.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// The key at the start of some bytes.
struct KeyDecode {
  std::size_t length;  // bytes it takes; 0 when more bytes are needed to tell
  std::uint16_t key;   // the BIOS key; 0 when those bytes are no key (skip them)
};

// Decodes the key that begins bytes[0..n), n > 0. With `complete` no more
// bytes are coming (the wait for the rest of a sequence ran out): a sequence
// cut short is then read as the key it starts with, so a lone ESC is Esc.
KeyDecode decode_key(const unsigned char* bytes, std::size_t n, bool complete);

// The BIOS key of one byte typed on its own (0x00-0x7F).
std::uint16_t bios_key_for_byte(unsigned char c);

}  // namespace platform
