// The characters of the PC code page as a terminal shows them: the Unicode
// glyph in a UTF-8 locale, an ASCII stand-in otherwise. Every result is a
// printable character, so no byte of the screen ever reaches the terminal as a
// control.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Appends the terminal form of CP437 character `ch`.
void append_glyph(std::string& out, std::uint8_t ch, bool utf8);

// The ASCII stand-in of a CP437 character: itself for 0x20-0x7E, box and
// block characters as + - | #, letters without their accents.
char ascii_glyph(std::uint8_t ch);

// Whether the locale's character set is UTF-8, from the values of LC_ALL,
// LC_CTYPE and LANG (null when unset): the first one set decides, as in
// setlocale(), without changing the program's locale.
bool charset_is_utf8(const char* lc_all, const char* lc_ctype, const char* lang);

}  // namespace platform
