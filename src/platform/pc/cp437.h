// The IBM PC character set (code page 437) as Unicode: what each byte of a
// screen cell looks like, control codes included (the PC shows 01h as a smiling
// face, 10h as a triangle).
#pragma once

#include <cstdint>

namespace platform {

// The Unicode character the PC shows for the byte; 00h shows as a blank.
char32_t cp437_char(std::uint8_t ch);

// The UTF-8 of cp437_char(ch): its bytes and their count (1 to 3).
struct Utf8Glyph {
  char bytes[4];
  int len;
};
const Utf8Glyph& cp437_utf8(std::uint8_t ch);

}  // namespace platform
