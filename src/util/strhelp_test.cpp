#include "util/strhelp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace util {
namespace {

TEST(StrHelpTest, CaseFreeComparisons) {
  static const struct {
    const char* a;
    const char* b;
    int equal;      // equalci(a, b)
    int prefix;     // prefixci(a, b): b begins with a
    int contained;  // containsci(a, b): a occurs in b
  } cases[] = {
      {"abc", "ABC", 1, 1, 1},
      {"abc", "abcd", 0, 1, 1},
      {"abcd", "abc", 0, 0, 0},
      {"", "", 1, 1, 1},
      {"", "xyz", 0, 1, 1},
      {"Module Name:", "module name: Chat", 0, 1, 1},
      {"SAVE", "SAV", 0, 0, 0},
      {"SAVE", "unsaved", 0, 0, 1},
      {"save", "/x:SaVe", 0, 0, 1},
      {"ab", "aab", 0, 0, 1},  // found after a false start
      {"b", "ab", 0, 0, 1},    // found at the last position
      {"[", "{", 0, 0, 0},     // only the letters fold
      {"@", "`", 0, 0, 0},
      {"\x8E", "\x84", 0, 0, 0},  // bytes from 80h on compare as themselves
      {"\x8E", "\x8E", 1, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(equalci(c.a, c.b), c.equal);
    EXPECT_EQ(prefixci(c.a, c.b), c.prefix);
    EXPECT_EQ(containsci(c.a, c.b), c.contained);
  }
}

TEST(StrHelpTest, SkipspSkipsBlanksOnly) {
  const char* s = "  \tx";
  EXPECT_EQ(skipsp(s), s + 2);
  const char* t = "\t x";
  EXPECT_EQ(skipsp(t), t);
  char u[] = "   ";
  EXPECT_EQ(skipsp(u), u + 3);
}

TEST(StrHelpTest, TrimsOfTrailingWhiteSpaceAndCtrlZ) {
  static const struct {
    const char* text;
    const char* kept;
  } cases[] = {
      {"abc \t\r\n\x1A", "abc"},
      {"    ", ""},
      {"", ""},
      {"abc", "abc"},
      {" a b \v\f", " a b"},
      {"a\x1A"
       "b\x1A",
       "a\x1A"
       "b"},               // only the trailing ones go
      {"x\xFF", "x\xFF"},  // a high byte is no white space
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const int full = static_cast<int>(std::strlen(c.text));
    const int kept = static_cast<int>(std::strlen(c.kept));
    EXPECT_EQ(textlen(c.text), kept);

    std::string a(c.text);
    EXPECT_EQ(trimend(a.data()), a.data());
    EXPECT_STREQ(a.c_str(), c.kept);

    std::string b(c.text);
    EXPECT_EQ(trimcount(b.data()), full - kept);
    EXPECT_STREQ(b.c_str(), c.kept);
  }
}

TEST(StrHelpTest, BoundcpyWritesExactlyNBytes) {
  static const struct {
    const char* src;
    int n;
    std::string written;  // the first n bytes of the destination afterwards
  } cases[] = {
      {"abcdefg", 5, std::string("abcd\0", 5)},
      {"ab", 8, std::string("ab\0\0\0\0\0\0", 8)},
      {"abc", 4, std::string("abc\0", 4)},
      {"abc", 1, std::string("\0", 1)},
      {"", 3, std::string("\0\0\0", 3)},
      {"abc", 0, ""},
      {"abc", -2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.src) + " n=" + std::to_string(c.n));
    char dest[12];
    std::memset(dest, '#', sizeof dest);
    EXPECT_EQ(boundcpy(dest, c.src, c.n), dest);
    EXPECT_EQ(std::string(dest, c.written.size()), c.written);
    // Nothing beyond the n bytes is touched.
    for (std::size_t k = c.written.size(); k < sizeof dest; ++k) EXPECT_EQ(dest[k], '#') << k;
  }
}

}  // namespace
}  // namespace util
