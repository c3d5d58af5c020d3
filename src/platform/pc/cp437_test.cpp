/*
 * Checks the code page table in two ways: chosen bytes against known characters and their UTF-8,
 * then all 256 bytes for properties that must hold throughout. The samples sit on both sides of
 * the places where the lookup changes its source, such as 1Fh/20h and 7Eh/7Fh/80h.
 */
#include "platform/pc/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

std::string utf8(std::uint8_t ch) {
  const Utf8Glyph& g = cp437_utf8(ch);
  return std::string(g.bytes, static_cast<std::size_t>(g.len));
}

TEST(Cp437Test, GlyphSamplesAcrossTheTable) {
  static const struct {
    std::uint8_t ch;
    char32_t unicode;
    const char* utf8;
  } cases[] = {
      {0x00, U' ', " "},
      {0x01, U'\u263A', "\xE2\x98\xBA"},
      {0x07, U'\u2022', "\xE2\x80\xA2"},
      {0x0A, U'\u25D9', "\xE2\x97\x99"},
      {0x10, U'\u25BA', "\xE2\x96\xBA"},
      {0x11, U'\u25C4', "\xE2\x97\x84"},
      {0x1B, U'\u2190', "\xE2\x86\x90"},
      {0x1F, U'\u25BC', "\xE2\x96\xBC"},
      {0x20, U' ', " "},
      {0x41, U'A', "A"},
      {0x7E, U'~', "~"},
      {0x7F, U'\u2302', "\xE2\x8C\x82"},
      {0x80, U'\u00C7', "\xC3\x87"},
      {0x9E, U'\u20A7', "\xE2\x82\xA7"},
      {0xB3, U'\u2502', "\xE2\x94\x82"},
      {0xC9, U'\u2554', "\xE2\x95\x94"},
      {0xDB, U'\u2588', "\xE2\x96\x88"},
      {0xDC, U'\u2584', "\xE2\x96\x84"},
      {0xDF, U'\u2580', "\xE2\x96\x80"},
      {0xE1, U'\u00DF', "\xC3\x9F"},
      {0xFE, U'\u25A0', "\xE2\x96\xA0"},
      {0xFF, U'\u00A0', "\xC2\xA0"},
  };
  for (const auto& c : cases) {
    // int{} makes a failure print the number; a uint8_t would print as a raw character.
    EXPECT_EQ(cp437_char(c.ch), c.unicode) << int{c.ch};
    EXPECT_EQ(utf8(c.ch), c.utf8) << int{c.ch};
  }
}

TEST(Cp437Test, EveryByteIsAPrintableCharacterOfItsOwn) {
  for (int a = 0; a < 256; ++a) {
    const char32_t u = cp437_char(static_cast<std::uint8_t>(a));
    EXPECT_FALSE(u < 0x20 || (u >= 0x7F && u < 0xA0)) << a;  // never a control
    // Byte 00h is left out because it shares the blank with 20h. The others must differ, since
    // decode_utf8() in keymap.cpp searches this mapping backwards and takes the first match.
    for (int b = a + 1; b < 256 && a != 0; ++b) {
      EXPECT_NE(u, cp437_char(static_cast<std::uint8_t>(b))) << a << " " << b;
    }
  }
}

}  // namespace
}  // namespace platform
