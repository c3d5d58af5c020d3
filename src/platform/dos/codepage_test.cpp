/*
 * Checks that the two code page 437 name conversions undo each other, on chosen bytes with fixed
 * characters and then over all 256.
 */
#include "platform/dos/codepage.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(CodepageTest, NameBytesAndTheirCharactersBothWays) {
  static const struct {
    std::uint8_t byte;
    char16_t utf16;
  } cases[] = {
      {'A', u'A'},       {'~', u'~'},       {0x7F, 0x7F},      {0x80, u'\u00C7'}, {0x81, u'\u00FC'},
      {0x9A, u'\u00DC'}, {0xC9, u'\u2554'}, {0xE1, u'\u00DF'}, {0xFF, u'\u00A0'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp437_name_char(c.byte), c.utf16) << int{c.byte};
    EXPECT_EQ(cp437_name_byte(c.utf16), c.byte) << int{c.byte};
  }
}

TEST(CodepageTest, EveryByteComesBackAndOtherCharactersHaveNone) {
  // An int, since a std::uint8_t would wrap from 255 to 0 and never end the loop.
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(cp437_name_byte(cp437_name_char(static_cast<std::uint8_t>(b))), b) << b;
  }
  // Latin-1's À and the euro sign have no byte in the code page.
  EXPECT_EQ(cp437_name_byte(u'\u00C0'), -1);
  // -1 lies outside 0 to 255, so it cannot be taken for byte 0xFF.
  EXPECT_EQ(cp437_name_byte(u'\u20AC'), -1);
}

}  // namespace
}  // namespace platform
