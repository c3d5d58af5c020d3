/*
 * Turns a code page 437 byte into Unicode and UTF-8. lookup() takes the character from the control
 * glyphs, the shared high half or the byte itself, and encode() spells it in UTF-8.
 * make_utf8_table() runs both at compile time, so cp437_utf8() only indexes a constant table and
 * its reference stays valid for the whole run.
 */
#include "platform/pc/cp437.h"

#include <array>

#include "platform/dos/codepage.h"

namespace platform {

namespace {

// 00h-1Fh: the PC's glyphs for the control codes.
constexpr char32_t kLow[32] = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};

constexpr char32_t lookup(std::uint8_t ch) {
  if (ch < 0x20) return kLow[ch];
  if (ch == 0x7F) return U'\u2302';
  if (ch >= 0x80) return kCp437High[ch - 0x80];
  return ch;
}

// Covers one to three bytes, so u must not exceed U+FFFF. U+263A gives E0|2, 80|18, 80|3A: E2 98
// BA.
constexpr Utf8Glyph encode(char32_t u) {
  Utf8Glyph g{{0, 0, 0, 0}, 0};
  if (u < 0x80) {
    g.bytes[0] = static_cast<char>(u);
    g.len = 1;
  } else if (u < 0x800) {
    g.bytes[0] = static_cast<char>(0xC0 | (u >> 6));
    g.bytes[1] = static_cast<char>(0x80 | (u & 0x3F));
    g.len = 2;
  } else {
    g.bytes[0] = static_cast<char>(0xE0 | (u >> 12));
    g.bytes[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    g.bytes[2] = static_cast<char>(0x80 | (u & 0x3F));
    g.len = 3;
  }
  return g;
}

constexpr std::array<Utf8Glyph, 256> make_utf8_table() {
  std::array<Utf8Glyph, 256> t{};
  // i is an int because a byte counter would wrap from 255 to 0 and never end the loop.
  for (int i = 0; i < 256; ++i) t[i] = encode(lookup(static_cast<std::uint8_t>(i)));
  return t;
}

constexpr std::array<Utf8Glyph, 256> kUtf8 = make_utf8_table();

}  // namespace

char32_t cp437_char(std::uint8_t ch) { return lookup(ch); }

const Utf8Glyph& cp437_utf8(std::uint8_t ch) { return kUtf8[ch]; }

}  // namespace platform
