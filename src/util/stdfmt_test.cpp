#include "util/stdfmt.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace util {
namespace {

std::string run(const char* format, const std::vector<FmtArg>& args) {
  return vformat_string(format, FmtArgs{args.data(), args.size()});
}

FmtArg I(long long v) { return make_fmt_arg(v); }
FmtArg U(unsigned long long v) { return make_fmt_arg(v); }
FmtArg C(char c) { return make_fmt_arg(c); }
FmtArg S(const char* s) { return make_fmt_arg(s); }

TEST(StdFmtTest, Directives) {
  static const struct {
    const char* format;
    std::vector<FmtArg> args;
    std::string expected;
  } cases[] = {
      // The program's own uses.
      {"NAM%3.3d", {I(7)}, "NAM007"},
      {"HLP%3.3dI", {I(123)}, "HLP123I"},
      {"TEMP%04d", {I(42)}, "TEMP0042"},
      {"%s.IBM", {S("MYMOD")}, "MYMOD.IBM"},
      {"%02d-%s-%02d", {I(5), S("MAR"), I(95)}, "05-MAR-95"},
      {"MSG:%s/%d", {S("MODINFO.MCV"), I(-3)}, "MSG:MODINFO.MCV/-3"},
      // Texts: width, precision, left adjustment.
      {"[%5s|%-5s|%.2s|%-6.3s]",
       {S("ab"), S("ab"), S("abc"), S("abcdef")},
       "[   ab|ab   |ab|abc   ]"},
      {"[%.0s]", {S("abc")}, "[]"},
      {"[%c%3c%-3c]", {C('x'), C('y'), C('z')}, "[x  yz  ]"},
      {"%c", {I(0x141)}, "A"},  // a character is the low byte
      {"100%%", {}, "100%"},
      // Length modifiers are accepted and ignored.
      {"%ld %lld %hd %hhu %zu %jd %td %lx",
       {I(1), I(2), I(3), U(4), U(5), I(6), I(7), U(255)},
       "1 2 3 4 5 6 7 ff"},
      // Width and precision from the arguments; a negative width adjusts left,
      // a negative precision counts as none.
      {"[%*d|%-*d|%*d|%.*d|%.*s]",
       {I(4), I(7), I(3), I(8), I(-3), I(9), I(3), I(5), I(-1), S("ab")},
       "[   7|8  |9  |005|ab]"},
      // Wide values and the limits.
      {"%d %d", {I(LLONG_MIN), I(LLONG_MAX)}, "-9223372036854775808 9223372036854775807"},
      {"%u %x %o",
       {U(ULLONG_MAX), U(ULLONG_MAX), U(8)},
       "18446744073709551615 ffffffffffffffff 10"},
      {"%X %#X %#x", {U(0xBEEF), U(0xBEEF), U(0)}, "BEEF 0XBEEF 0"},
      {"%d", {U(4000000000u)}, "4000000000"},
      // A negative int under an unsigned conversion wraps as C's int does.
      {"%u %x", {I(-1), I(-2)}, "4294967295 fffffffe"},
      // Not a conversion: written as it stands, taking no argument.
      {"%f %5.2e %q %s", {S("x")}, "%f %5.2e %q x"},
      {"abc%", {}, "abc%"},
      {"abc%-5", {}, "abc%-5"},
      {"%lq", {}, "%lq"},
      // Missing or mismatched arguments give 0 or the empty text.
      {"[%d|%s|%x|%c]", {}, std::string("[0||0|\0]", 8)},
      {"[%d|%s]", {S("text"), I(5)}, "[0|]"},
      {"[%s]", {S(nullptr)}, "[]"},
      {"[%5d]", {S("x")}, "[    0]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(run(c.format, c.args), c.expected);
  }
}

// Every combination of flags, width and precision agrees with the C library
// for the integer conversions and the texts where C defines the result.
TEST(StdFmtTest, AgreesWithSnprintf) {
#ifdef _WIN32
  GTEST_SKIP() << "this C library formats some flags otherwise (\"% u\" keeps its blank)";
#endif
  const char* const flag_sets[] = {"", "-", "+", " ", "#", "0", "-0", "+0", " 0", "#0", "-+", "+ "};
  const char* const widths[] = {"", "1", "4", "12"};
  const char* const precisions[] = {"", ".", ".0", ".1", ".3", ".8"};
  const int values[] = {0, 1, -1, 7, 42, -42, 255, 4096, 65535, INT_MAX, INT_MIN};
  const char* const texts[] = {"", "a", "hello"};
  char expected[128];
  char got[128];
  for (const char* flags : flag_sets) {
    for (const char* width : widths) {
      for (const char* precision : precisions) {
        for (const char conv : std::string("diuoxXs")) {
          const std::string f(flags);
          // Combinations C leaves undefined.
          if (f.find('#') != std::string::npos && conv != 'o' && conv != 'x' && conv != 'X') {
            continue;
          }
          if (conv == 's' && f.find('0') != std::string::npos) continue;
          const std::string format = "<%" + f + width + precision + conv + ">";
          if (conv == 's') {
            for (const char* t : texts) {
              std::snprintf(expected, sizeof expected, format.c_str(), t);
              format_into(got, sizeof got, runtime_format(format.c_str()), t);
              ASSERT_STREQ(got, expected) << format << " of \"" << t << "\"";
            }
            continue;
          }
          for (const int v : values) {
            std::snprintf(expected, sizeof expected, format.c_str(), v);
            format_into(got, sizeof got, runtime_format(format.c_str()), v);
            ASSERT_STREQ(got, expected) << format << " of " << v;
          }
        }
      }
    }
  }
}

TEST(StdFmtTest, FixedBufferIsCutButTheFullLengthIsReported) {
  char buf[8];
  std::memset(buf, 'Z', sizeof buf);
  EXPECT_EQ(format_into(buf, 6, "%s-%d", "abcdef", 12345), 12u);
  EXPECT_STREQ(buf, "abcde");
  EXPECT_EQ(buf[6], 'Z');  // nothing written past the capacity

  buf[0] = 'Q';
  EXPECT_EQ(format_into(buf, 0, "%d", 123), 3u);
  EXPECT_EQ(buf[0], 'Q');  // capacity 0 writes nothing

  EXPECT_EQ(format_into(buf, 1, "%d", 123), 3u);
  EXPECT_EQ(buf[0], '\0');

  // Fields far wider than any buffer are counted and cut, not overrun.
  EXPECT_EQ(format_into(buf, sizeof buf, "%5000d", 1), 5000u);
  EXPECT_STREQ(buf, "       ");
  EXPECT_EQ(format_string("%.3000d", 9).size(), 3000u);
}

}  // namespace
}  // namespace util
