/*
 * Pins down how attribute bytes become terminal styles and escape sequences, and how characters
 * become UTF-8 or ASCII glyphs. Most cases sit in tables that a loop runs through, with
 * expectations that don't stop the test, so one run reports each row that fails. The style cases
 * go through style_of and then append_sgr_change, comparing the exact bytes, so parameter order
 * matters as well as the resulting look. The environment cases pass values as arguments and never
 * touch the process's real variables, so the tests need no set-up and can run in any order.
 */
#include "platform/terminal/terminal_style.h"

#include <gtest/gtest.h>

#include "platform/terminal/terminal_glyphs.h"

namespace platform {
namespace {

// Starts from a default Style, so the result spells out the attribute's whole look, and an empty
// string means it equals the terminal's default. Blinking is on here, so bit 7 shows up as
// parameter 5.
std::string sgr_from_default(std::uint8_t attr, ColorMode mode, bool mono = false) {
  std::string out;
  append_sgr_change(out, Style{}, style_of(attr, mode, mono, true), mode);
  return out;
}

TEST(TerminalStyleTest, AttributesToSgr) {
  static const struct {
    std::uint8_t attr;
    ColorMode mode;
    bool mono;
    // The exact bytes expected; "" means nothing may be sent.
    const char* sgr;
  } cases[] = {
      {0x07, ColorMode::kIndexed16, false, ""},  // the terminal's own colours
      {0x07, ColorMode::kTrueColor, false, ""},
      {0x4F, ColorMode::kIndexed16, false, "\x1b[97;41m"},  // PC red is ANSI 1
      {0x4E, ColorMode::kIndexed16, false, "\x1b[93;41m"},
      {0x1E, ColorMode::kIndexed16, false, "\x1b[93;44m"},  // PC blue is ANSI 4
      {0x06, ColorMode::kIndexed16, false, "\x1b[33;40m"},  // brown is ANSI yellow
      {0x0B, ColorMode::kIndexed16, false, "\x1b[96;40m"},
      {0x00, ColorMode::kIndexed16, false, "\x1b[30;40m"},
      {0xDE, ColorMode::kIndexed16, false, "\x1b[5;93;45m"},  // bit 7 blinks
      {0x06, ColorMode::kTrueColor, false, "\x1b[38;2;170;85;0;48;2;0;0;0m"},
      {0x4F, ColorMode::kTrueColor, false, "\x1b[38;2;255;255;255;48;2;170;0;0m"},
      {0x19, ColorMode::kTrueColor, false, "\x1b[38;2;85;85;255;48;2;0;0;170m"},
      // Without colour, as the program's monochrome mapping has it.
      {0xDE, ColorMode::kNone, false, "\x1b[1;5m"},
      {0x4F, ColorMode::kNone, false, "\x1b[1m"},
      {0x4E, ColorMode::kNone, false, "\x1b[1m"},
      {0x70, ColorMode::kNone, false, "\x1b[7m"},
      {0x7E, ColorMode::kNone, false, "\x1b[7m"},
      {0x1E, ColorMode::kNone, false, "\x1b[1m"},
      {0x04, ColorMode::kNone, false, ""},
      // The monochrome adapter.
      {0x01, ColorMode::kIndexed16, true, "\x1b[4m"},
      {0x09, ColorMode::kIndexed16, true, "\x1b[1;4m"},
      {0x70, ColorMode::kIndexed16, true, "\x1b[7m"},
      {0x8F, ColorMode::kTrueColor, true, "\x1b[1;5m"},
      {0x07, ColorMode::kIndexed16, true, ""},
  };
  for (const auto& c : cases) {
    // The attribute is widened to int because a uint8_t would be streamed as a character, not a
    // number.
    EXPECT_EQ(sgr_from_default(c.attr, c.mode, c.mono), c.sgr)
        << std::hex << int{c.attr} << " mode " << static_cast<int>(c.mode) << " mono " << c.mono;
  }
}

TEST(TerminalStyleTest, PcColoursSwapRedAndBlue) {
  const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  // Runs over 16 colours though the table has 8, to show that the intensity bit is ignored: 12 & 7
  // is 4, so bright red gives ANSI 1 just as red does.
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(ansi_color(pc), ansi[pc & 7]) << pc;
  // Brown breaks the regular pattern: its green is 0x55, not 0xAA.
  EXPECT_EQ(vga_rgb(6), 0xAA5500u);
  EXPECT_EQ(vga_rgb(8), 0x555555u);
}

TEST(TerminalStyleTest, SendsOnlyTheChange) {
  const ColorMode m = ColorMode::kIndexed16;
  // One mode serves both styles and the sequence between them.
  auto change = [m](std::uint8_t from, std::uint8_t to) {
    std::string out;
    append_sgr_change(out, style_of(from, m, false, true), style_of(to, m, false, true), m);
    return out;
  };
  EXPECT_EQ(change(0x4F, 0x4E), "\x1b[93m");
  EXPECT_EQ(change(0x4E, 0x4E), "");
  // The foreground is 0xE in both, so only the background is sent: PC 4 becomes ANSI 1, hence 41.
  EXPECT_EQ(change(0x1E, 0x4E), "\x1b[41m");
  // 0xDE and 0x5E differ in bit 7 alone, so only blinking is switched off.
  EXPECT_EQ(change(0xDE, 0x5E), "\x1b[25m");
  EXPECT_EQ(change(0xDE, 0x07), "\x1b[0m");  // a reset is shorter than undoing each part
}

TEST(TerminalStyleTest, ColourModeFromTheEnvironment) {
  EXPECT_EQ(color_mode_from_env(nullptr, nullptr), ColorMode::kIndexed16);
  EXPECT_EQ(color_mode_from_env(nullptr, "truecolor"), ColorMode::kTrueColor);
  EXPECT_EQ(color_mode_from_env(nullptr, "24bit"), ColorMode::kTrueColor);
  EXPECT_EQ(color_mode_from_env("", "TrueColor"),
            ColorMode::kTrueColor);  // empty NO_COLOR: no effect
  // An unrecognised COLORTERM falls back to the 16 colours.
  EXPECT_EQ(color_mode_from_env(nullptr, "yes"), ColorMode::kIndexed16);
  // A non-empty NO_COLOR wins over COLORTERM.
  EXPECT_EQ(color_mode_from_env("1", "truecolor"), ColorMode::kNone);
}

// With blinking off a blinking cell keeps everything else of its style.
TEST(TerminalStyleTest, BlinkingOffShowsSteady) {
  static const struct {
    std::uint8_t attr;
    ColorMode mode;
    bool mono;
  } cases[] = {
      {0xDE, ColorMode::kIndexed16, false}, {0xCF, ColorMode::kTrueColor, false},
      {0xDE, ColorMode::kNone, false},      {0x8F, ColorMode::kIndexed16, true},
      {0xF0, ColorMode::kIndexed16, true},
  };
  for (const auto& c : cases) {
    Style blinking = style_of(c.attr, c.mode, c.mono, true);
    Style steady = style_of(c.attr, c.mode, c.mono, false);
    EXPECT_TRUE(blinking.blink) << std::hex << int{c.attr};
    EXPECT_FALSE(steady.blink) << std::hex << int{c.attr};
    // Putting the one expected difference back lets the whole-style comparison cover the other
    // fields, including any added to Style later, since its equality is defaulted.
    steady.blink = true;
    EXPECT_EQ(steady, blinking) << std::hex << int{c.attr};
  }
}

// An explicit "1" turns blinking on even without colour, so the colour mode decides only when the
// variable is unset or empty.
TEST(TerminalStyleTest, BlinkingFromTheEnvironment) {
  static const struct {
    const char* modcat_blink;
    ColorMode color;
    bool blink;
  } cases[] = {
      {nullptr, ColorMode::kIndexed16, true}, {"0", ColorMode::kTrueColor, false},
      {"1", ColorMode::kIndexed16, true},     {"", ColorMode::kIndexed16, true},
      {nullptr, ColorMode::kNone, false},  // a display without colour is a plain one
      {"1", ColorMode::kNone, true},          {"0", ColorMode::kNone, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(blink_from_env(c.modcat_blink, c.color), c.blink)
        << (c.modcat_blink ? c.modcat_blink : "-") << " " << static_cast<int>(c.color);
  }
}

TEST(TerminalGlyphsTest, Utf8AndAsciiForms) {
  static const struct {
    std::uint8_t ch;
    const char* utf8;
    char ascii;
  } cases[] = {
      {0x00, " ", ' '},      {0x01, "\u263A", 'o'}, {0x10, "\u25BA", '>'}, {0x11, "\u25C4", '<'},
      {0x1B, "\u2190", '<'}, {0x41, "A", 'A'},      {0x7F, "\u2302", '^'}, {0x82, "\u00E9", 'e'},
      {0xB0, "\u2591", '#'}, {0xB3, "\u2502", '|'}, {0xBA, "\u2551", '|'}, {0xBF, "\u2510", '+'},
      {0xC4, "\u2500", '-'}, {0xC9, "\u2554", '+'}, {0xCD, "\u2550", '-'}, {0xDA, "\u250C", '+'},
      {0xDB, "\u2588", '#'}, {0xDC, "\u2584", '#'}, {0xDF, "\u2580", '#'}, {0xE1, "\u00DF", 'B'},
      {0xFE, "\u25A0", '#'}, {0xFF, "\u00A0", ' '},
  };
  for (const auto& c : cases) {
    std::string u, a;
    // The glyph is appended, so each form gets a fresh string.
    append_glyph(u, c.ch, true);
    append_glyph(a, c.ch, false);
    EXPECT_EQ(u, c.utf8) << std::hex << int{c.ch};
    // Comparing with a one-character string also proves that exactly one byte was added.
    EXPECT_EQ(a, std::string(1, c.ascii)) << std::hex << int{c.ch};
  }
}

TEST(TerminalGlyphsTest, EveryAsciiFormIsPrintable) {
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never end.
  for (int ch = 0; ch < 256; ++ch) {
    char a = ascii_glyph(static_cast<std::uint8_t>(ch));
    EXPECT_TRUE(a >= 0x20 && a <= 0x7E) << ch;
  }
}

// The first variable that is set and not empty decides alone: POSIX in LC_CTYPE gives false even
// though LANG names UTF-8.
TEST(TerminalGlyphsTest, CharsetFromTheLocaleVariables) {
  static const struct {
    const char *all, *ctype, *lang;
    bool utf8;
  } cases[] = {
      {nullptr, nullptr, nullptr, false},
      {nullptr, nullptr, "C", false},
      {nullptr, nullptr, "C.UTF-8", true},
      {nullptr, nullptr, "en_US.utf8", true},
      {nullptr, nullptr, "de_DE.ISO-8859-1", false},
      {"C", nullptr, "en_US.UTF-8", false},  // LC_ALL wins
      {"", "fr_FR.UTF-8", "C", true},        // an empty one counts as unset
      {nullptr, "POSIX", "en_US.UTF-8", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(charset_is_utf8(c.all, c.ctype, c.lang), c.utf8)
        << (c.all ? c.all : "-") << " " << (c.ctype ? c.ctype : "-") << " "
        << (c.lang ? c.lang : "-");
  }
}

}  // namespace
}  // namespace platform
