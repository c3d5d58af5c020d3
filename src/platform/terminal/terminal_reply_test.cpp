/*
 * Runs scan_reply over a table of whole answers, truncated ones and plain keys, checking the
 * length returned and, for whole answers, the parsed fields.
 */
#include "platform/terminal/terminal_reply.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(TerminalReplyTest, AnswersAmongOtherBytes) {
  static const struct {
    const char* bytes;
    // Counts the first answer alone: the mode report followed by a cursor report gives 11, leaving
    // the rest unread.
    long length;  // what scan_reply gives
    TermReply::Kind kind = TermReply::kCursor;
    int first = 0, second = 0;
  } cases[] = {
      {"\x1b[12;1R", 7, TermReply::kCursor, 12, 1},
      {"\x1b[1;80Rq", 7, TermReply::kCursor, 1, 80},  // a key typed after it stays
      {"\x1b[?2026;2$y\x1b[3;4R", 11, TermReply::kMode, 2026, 2},
      {"\x1b[?2026;0$y", 11, TermReply::kMode, 2026, 0},
      // Cut short: more may come.
      {"\x1b", -1},
      {"\x1b[", -1},
      {"\x1b[12", -1},
      {"\x1b[12;", -1},
      {"\x1b[?2026;1$", -1},
      // Keys, not answers.
      {"q", 0},
      {"\x1b[A", 0},
      {"\x1b[1;2A", 0},
      {"\x1b[;1R", 0},
      {"\x1bOP", 0},
      {"\x1b[?2026;1R", 0},
      {"\x1b[12;1$y", 0},
      {"\x1b[123456;1R", 0},
  };
  for (const auto& c : cases) {
    const std::string bytes = c.bytes;
    TermReply reply;
    const long n =
        scan_reply(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &reply);
    EXPECT_EQ(n, c.length) << bytes.substr(1);
    // scan_reply fills the reply only on a whole answer, so for 0 or -1 there are no fields to
    // compare.
    if (n <= 0) continue;
    EXPECT_EQ(reply.kind, c.kind) << bytes.substr(1);
    EXPECT_EQ(reply.first, c.first) << bytes.substr(1);
    EXPECT_EQ(reply.second, c.second) << bytes.substr(1);
  }
  // With n at 0 the scan returns before it touches either pointer.
  EXPECT_EQ(scan_reply(nullptr, 0, nullptr), -1);
}

}  // namespace
}  // namespace platform
