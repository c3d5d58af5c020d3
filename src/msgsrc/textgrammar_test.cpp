#include "msgsrc/textgrammar.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace msgsrc {
namespace {

std::string written(const std::string& text) {
  std::string out(2 * text.size(), '\0');
  out.resize(written_text(text.data(), text.size(), out.data()));
  return out;
}

// Byte by byte: a CR dropped, a line end as CR LF, '}' and '~' after a '~'.
std::string model(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') out += '\r';
    if (c == '}' || c == '~') out += '~';
    out += c;
  }
  return out;
}

TEST(WrittenTextTest, DropsCrsAndEscapes) {
  static const struct {
    std::string text, form;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"a}b~c|d]e{f", "a~}b~~c|d]e{f"},
      {"one\r\ntwo\nthree\rfour\r", "one\r\ntwo\r\nthreefour"},
      {"\r\r\n\n\r", "\r\n\r\n"},
      {std::string("nul\0in it", 9), std::string("nul\0in it", 9)},
      {"}}~~", "~}~}~~~~"},
  };
  for (const auto& c : cases) EXPECT_EQ(written(c.text), c.form) << c.text;
}

// Every byte with a rule on and around the edges of the 16-byte steps, CR LF
// pairs split by them, and texts that need the whole room of 2 * n.
TEST(WrittenTextTest, AgreesWithTheByteRules) {
  std::mt19937 rng(26);
  static const char kBytes[] = "ab\r\n}~|\xc9";
  for (std::size_t len = 0; len < 130; ++len) {
    for (int round = 0; round < 40; ++round) {
      std::string text(len, 'x');
      for (char& c : text) c = kBytes[rng() % (sizeof kBytes - 1)];
      ASSERT_EQ(written(text), model(text)) << testing::PrintToString(text);
      // Written in two pieces split anywhere: the same bytes.
      const std::size_t cut = len == 0 ? 0 : rng() % len;
      ASSERT_EQ(written(text.substr(0, cut)) + written(text.substr(cut)), model(text));
    }
  }
  for (const std::string& t : {std::string(40, '}'), std::string(33, '\n'), std::string(17, '~')}) {
    EXPECT_EQ(written(t), model(t));
  }
}

}  // namespace
}  // namespace msgsrc
