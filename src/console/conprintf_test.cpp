#include "console/conprintf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console_testing.h"

namespace console {
namespace {

using testing::fresh_console;
using testing::hw_cursor;
using testing::text_at;
using util::make_fmt_arg;

struct DirectiveCase {
  const char* format;
  std::vector<util::FmtArg> args;
  const char* shown;  // row 0 from column 0; the cell after it stays blank
};

// A trailing "%d" with 9 shows whether the directive before it took a value.
const DirectiveCase kDirectiveCases[] = {
    {"[%3.3d] %s", {make_fmt_arg(7), make_fmt_arg("abc")}, "[  7] abc"},
    {"[%3.3d] %s", {make_fmt_arg(1234), make_fmt_arg("abc")}, "[123] abc"},
    {"%05d", {make_fmt_arg(-42)}, "00-42"},
    {"%5d", {make_fmt_arg(-42)}, "  -42"},
    {"%-5d|", {make_fmt_arg(42)}, "42   |"},
    {"%x", {make_fmt_arg(48879)}, "BEEF"},
    {"%X", {make_fmt_arg(48879)}, "BEEF"},
    {"%x%X", {make_fmt_arg(0), make_fmt_arg(0)}, "00"},
    {"%03x", {make_fmt_arg(255)}, "0FF"},
    {"%u", {make_fmt_arg(-1)}, "65535"},
    {"%d", {make_fmt_arg(-32768)}, "-32768"},
    {"%d", {make_fmt_arg(0)}, "0"},
    {"%d", {make_fmt_arg(70000)}, "4464"},  // 16-bit values
    {"%5-d%d", {make_fmt_arg(9)}, "%5-d9"},
    {"%--5d%d", {make_fmt_arg(9)}, "%--5d9"},
    {"%%%d", {make_fmt_arg(9)}, "%9"},
    {"%ld%d", {make_fmt_arg(9)}, "ld9"},
    {"end%", {}, "end%"},
    {"%5", {}, "%5"},
    {"%.0s", {make_fmt_arg("abc")}, "abc"},
    {"%5.0s", {make_fmt_arg("abc")}, "abc"},
    {"%10.3s", {make_fmt_arg("abcdef")}, "       abc"},
    {"%-10.3s|", {make_fmt_arg("abcdef")}, "abc       |"},
    {"%.5s|", {make_fmt_arg("abc")}, "abc|"},
    {"%4s|", {make_fmt_arg("abcdef")}, "abcdef|"},
    {"%c|", {make_fmt_arg('\0')}, "|"},
    {"%3c|", {make_fmt_arg('\0')}, "   |"},
    {"%c%c", {make_fmt_arg('o'), make_fmt_arg('k')}, "ok"},
    {"%256d", {make_fmt_arg(7)}, "7"},  // the width wraps to 0 in 8 bits
    {"%.05d", {make_fmt_arg(7)}, "7"},  // with a precision the field is the width before the dot
    {"%d%s|", {}, "0|"},                // missing values
    {"%d|%s|", {make_fmt_arg("x"), make_fmt_arg(5)}, "0||"},  // values of another kind
};

TEST(ConprintfTest, DirectiveRules) {
  for (const DirectiveCase& c : kDirectiveCases) {
    fresh_console();
    EXPECT_EQ(vconprintf(c.format, util::FmtArgs{c.args.data(), c.args.size()}), 1);
    const std::string shown = c.shown;
    EXPECT_EQ(text_at(0, 0, static_cast<int>(shown.size()) + 1), shown + " ")
        << "format \"" << c.format << "\"";
    EXPECT_EQ(hw_cursor(), (ConPos{static_cast<std::uint8_t>(shown.size()), 0}))
        << "format \"" << c.format << "\"";
  }
}

TEST(ConprintfTest, UnknownDirectiveCharacterIsAGlyphNotAControl) {
  fresh_console();
  conprintf("a%\nb");
  EXPECT_EQ(text_at(0, 0, 3), "a\nb");
  EXPECT_EQ(hw_cursor(), (ConPos{3, 0}));
}

TEST(ConprintfTest, ControlsInsideAValueActAndCount) {
  fresh_console();
  conprintf("%-4s|", "a\nb");
  EXPECT_EQ(text_at(0, 0, 2), "a ");
  EXPECT_EQ(text_at(0, 1, 3), "b |");
}

TEST(ConprintfTest, ListingLineEndsWithANewLine) {
  fresh_console();
  conprintf("[%3.3d] %s\n", 7, "abc");
  EXPECT_EQ(text_at(0, 0, 9), "[  7] abc");
  EXPECT_EQ(hw_cursor(), (ConPos{0, 1}));
}

// Lengths are counted in full: a text of 256 characters or more is cut to the
// precision and is not padded as if it were short.
TEST(ConprintfTest, LongTextsAreCutAndPaddedByTheirFullLength) {
  const std::string long300(300, 'a');
  fresh_console();
  conprintf("%.50s", long300);
  EXPECT_EQ(hw_cursor(), (ConPos{50, 0}));

  const std::string long260(260, 'b');
  fresh_console();
  conprintf("%10s", long260);
  EXPECT_EQ(text_at(0, 0, 1), "b");
  EXPECT_EQ(hw_cursor(), (ConPos{20, 3}));  // 260 cells, no fill
}

}  // namespace
}  // namespace console
