// A check that the fake terminal reads what it is meant to, and records as
// faults what the presenter must never send.
#include "platform/terminal/terminal_fake.h"

#include <gtest/gtest.h>

namespace platform::fake {

namespace {

TEST(FakeTerminalTest, ReadsTextMotionColoursAndScrolling) {
  Terminal t(10, 3);
  t.feed("ab\r\n\x1b[31;1mc\x1b[0m\x1b[2Ad\x1b[3C\xe2\x96\x88\r\n\r\n\r\nz");
  EXPECT_TRUE(t.faults.empty());
  ASSERT_EQ(t.scrollback.size(), 1u);
  EXPECT_EQ(Terminal::text_of(t.scrollback[0]), "ad   \xe2\x96\x88");
  EXPECT_EQ(t.text(0), "c");
  EXPECT_EQ(t.screen[0][0].sgr, (Sgr{1, -1, true}));
  EXPECT_EQ(t.screen[0][1].sgr, Sgr{});
  EXPECT_EQ(t.text(1), "");
  EXPECT_EQ(t.text(2), "z");
}

TEST(FakeTerminalTest, RecordsWhatThePresenterMustNeverSend) {
  Terminal t(3, 2);
  t.feed("abcd");  // wraps
  t.feed("\x1b[2J");
  t.feed("\t");
  t.feed("\x80");
  EXPECT_EQ(t.faults.size(), 4u);
}

}  // namespace
}  // namespace platform::fake
