/*
 * Drives the console's output core, mostly through conprintf, and compares the resulting cells,
 * attributes and cursor with what the window rules demand. A typical test sets a window and
 * attribute, places the cursor with locate, prints, and reads the text memory back. Window,
 * attribute and position live in one module-wide record that carries over from call to call, so
 * the order of the calls within a test matters. Distinct fill characters show which cells a call
 * left alone.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "console/conprintf.h"
#include "console/console_testing.h"

namespace console {
namespace {

using testing::attr_at;
using testing::fill_screen;
using testing::fresh_console;
using testing::hw_cursor;
using testing::text_at;

// Module state would otherwise carry over from the test before. The tests count on blank cells
// with attribute 0x07 and on the default full-screen window after this.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { fresh_console(); }
};

TEST_F(ScreenTest, InitialState) {
  const ConsoleState& cs = console_state();
  EXPECT_EQ(cs.attr, 0x07);
  EXPECT_EQ(cs.tracking, 1);
  EXPECT_EQ(cs.beepdivisor, 0x0700);
  EXPECT_EQ(cs.chardelay, 1);
  EXPECT_EQ((ConWindow{cs.winleft, cs.wintop, cs.winright, cs.winbottom, cs.winscroll}),
            (ConWindow{0, 0, 79, 24, 1}));
  EXPECT_EQ(cs.colorseg, 0xB800);
  EXPECT_EQ(cs.monoseg, 0xB000);
}

TEST_F(ScreenTest, GlyphsTakeTheAttributeAndControlsAct) {
  setcolor(0x1E);
  // Tab and escape are not among the control characters conputc acts on, so they take a cell each
  // like letters: five characters, five cells.
  conprintf("ab\tc\x1b");
  EXPECT_EQ(text_at(0, 0, 5), "ab\tc\x1b");
  for (int c = 0; c < 5; ++c) EXPECT_EQ(attr_at(c, 0), 0x1E);
  EXPECT_EQ(attr_at(5, 0), 0x07);
  EXPECT_EQ(hw_cursor(), (ConPos{5, 0}));

  conprintf("\rX");  // CR: back to the window's left column, same row
  EXPECT_EQ(text_at(0, 0, 2), "Xb");
  setwindow(nullptr, 10, 2, 30, 8, 1);
  locate(20, 3);
  conprintf("\nY");  // LF: the left column of the next row
  EXPECT_EQ(text_at(10, 4, 1), "Y");
}

TEST_F(ScreenTest, BellWritesNothingAndLeavesTheCursor) {
  // A divisor of 0 makes beep return before it reaches the display; 1792 is the default 0x0700 and
  // does ring. Neither path may touch a cell or the position.
  setbeep(0);
  locate(4, 2);
  conprintf("\a");
  EXPECT_EQ(hw_cursor(), (ConPos{4, 2}));
  EXPECT_EQ(text_at(0, 2, 80), std::string(80, ' '));
  setbeep(1792);
  conprintf("\a");
  EXPECT_EQ(hw_cursor(), (ConPos{4, 2}));
  EXPECT_EQ(text_at(0, 2, 80), std::string(80, ' '));
}

TEST_F(ScreenTest, BackspaceIsDestructiveAndStopsAtTheWindowsTopLeft) {
  setwindow(nullptr, 10, 5, 20, 9, 1);
  fill_screen('x', 0x07);
  setattr(0x30);
  locate(10, 6);
  // Column 10 is the window's left edge, so the step back goes to column 20 of row 5, and the cell
  // there is blanked with the current attribute.
  conprintf("\b");  // to the right edge of the row above
  EXPECT_EQ(hw_cursor(), (ConPos{20, 5}));
  EXPECT_EQ(text_at(20, 5, 1), " ");
  EXPECT_EQ(attr_at(20, 5), 0x30);

  locate(15, 5);
  conprintf("\b");
  EXPECT_EQ(hw_cursor(), (ConPos{14, 5}));
  EXPECT_EQ(text_at(13, 5, 3), "x x");

  locate(10, 5);
  conprintf("\b");  // top-left: nothing at all
  EXPECT_EQ(hw_cursor(), (ConPos{10, 5}));
  EXPECT_EQ(text_at(10, 5, 1), "x");
}

// Scrolling is off here to show that clearing does not depend on it. The blanks take the current
// attribute, and the cursor goes to the window's corner, not the screen's.
TEST_F(ScreenTest, FormFeedClearsOnlyTheWindow) {
  fill_screen('x', 0x07);
  setwindow(nullptr, 12, 10, 70, 14, 0);
  setcolor(0x4F);
  locate(30, 12);
  conprintf("\f");
  EXPECT_EQ(hw_cursor(), (ConPos{12, 10}));
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      const bool inside = r >= 10 && r <= 14 && c >= 12 && c <= 70;
      ASSERT_EQ(text_at(c, r, 1), inside ? " " : "x") << c << "," << r;
      ASSERT_EQ(attr_at(c, r), inside ? 0x4F : 0x07) << c << "," << r;
    }
  }
}

TEST_F(ScreenTest, WrapHappensRightAfterTheLastColumn) {
  setwindow(nullptr, 5, 0, 14, 24, 1);
  fill_screen('.', 0x07);
  locate(5, 0);
  // The 9 lands in column 14, the right edge, and moves the position to row 1 at once. The line
  // feed then moves it on to row 2, which leaves row 1 untouched.
  conprintf("0123456789\nab");  // exactly the width, then a line feed
  EXPECT_EQ(text_at(5, 0, 10), "0123456789");
  EXPECT_EQ(text_at(5, 1, 10), "..........");  // skipped, kept
  EXPECT_EQ(text_at(5, 2, 2), "ab");
}

TEST_F(ScreenTest, BottomRightCellScrollsTheWindowAtOnce) {
  fill_screen('.', 0x07);
  setwindow(nullptr, 10, 2, 19, 4, 1);
  locate(10, 2);
  conprintf("AAAAAAAAAA");
  conprintf("BBBBBBBBBB");
  // Changed before the last line so that the row blanked by the scroll can be told apart: it takes
  // the attribute current at that moment.
  setattr(0x1F);
  conprintf("CCCCCCCCCC");  // last cell written: the window scrolls now
  EXPECT_EQ(text_at(10, 2, 10), "BBBBBBBBBB");
  EXPECT_EQ(text_at(10, 3, 10), "CCCCCCCCCC");
  EXPECT_EQ(text_at(10, 4, 10), std::string(10, ' '));
  EXPECT_EQ(attr_at(10, 4), 0x1F);
  EXPECT_EQ(hw_cursor(), (ConPos{10, 4}));
  // Cells beside the window never move.
  EXPECT_EQ(text_at(9, 2, 1) + text_at(20, 3, 1) + text_at(10, 1, 1) + text_at(10, 5, 1), "....");
}

TEST_F(ScreenTest, WithoutScrollTheBottomRowIsOverwritten) {
  setwindow(nullptr, 10, 2, 19, 3, 0);
  locate(10, 3);
  // The 9 fills the right edge; with scrolling off the position returns to column 10 of the same
  // row, so Z replaces the 0 and the cursor ends in column 11.
  conprintf("0123456789Z");
  EXPECT_EQ(text_at(10, 3, 10), "Z123456789");
  EXPECT_EQ(text_at(10, 2, 10), std::string(10, ' '));
  EXPECT_EQ(hw_cursor(), (ConPos{11, 3}));
}

TEST_F(ScreenTest, NewLineBelowTheWindowIsPulledUpToItsBottom) {
  setwindow(nullptr, 0, 0, 79, 10, 0);
  // Row 20 is already past the bottom edge 10, so newline sets the row to 10 instead of counting
  // on to 21.
  locate(3, 20);
  conprintf("\nq");
  EXPECT_EQ(text_at(0, 10, 1), "q");
}

TEST_F(ScreenTest, WritesOutsideTheScreenAreDropped) {
  const std::vector<std::uint8_t> before(platform::color_memory(),
                                         platform::color_memory() + platform::kVideoBytes);
  const std::vector<std::uint8_t> mono_before(platform::mono_memory(),
                                              platform::mono_memory() + platform::kVideoBytes);
  // The window is larger than the screen on purpose, so neither wrapping nor scrolling keeps the
  // position on the screen and the bounds check on each cell has to.
  setwindow(nullptr, 0, 0, 200, 30, 1);
  locate(79, 24);
  conprintf("ab");  // the second glyph lands in column 80
  locate(0, 25);
  conprintf("below\n");
  cleareol();
  locate(250, 3);
  // Columns 250 to 255 take six letters, which are dropped. The 8-bit column then wraps to 0 and
  // the other fourteen fill columns 0 to 13; the window's right edge at 200 is never met.
  conprintf("%s", std::string(20, 'w'));  // the column runs past 255 and back to 0
  cleareol();
  EXPECT_EQ(text_at(79, 24, 1), "a");
  EXPECT_EQ(text_at(0, 3, 14), "wwwwwwwwwwwwww");
  std::vector<std::uint8_t> after(platform::color_memory(),
                                  platform::color_memory() + platform::kVideoBytes);
  // Undoes the writes that were meant to land, the a and row 3, so that the rest must equal the
  // earlier copy. Characters are enough, as the attribute written was the 0x07 already there.
  after[(24 * 80 + 79) * 2] = ' ';
  for (int c = 0; c < 80; ++c) after[(3 * 80 + c) * 2] = ' ';
  EXPECT_EQ(after, before);
  EXPECT_EQ(std::memcmp(platform::mono_memory(), mono_before.data(), platform::kVideoBytes), 0);
}

// A window reaching past the screen clears and scrolls only the cells the
// screen has.
TEST_F(ScreenTest, WindowPastTheScreenIsCutToIt) {
  fill_screen('x', 0x07);
  setwindow(nullptr, 70, 20, 120, 40, 1);
  // Row 40 is the window's bottom edge, so the line feed scrolls although the cursor is off the
  // screen. Only columns 70 to 79 of rows 20 to 24 take part.
  locate(70, 40);
  conprintf("\n");
  EXPECT_EQ(text_at(69, 19, 11), "xxxxxxxxxxx");
  EXPECT_EQ(text_at(69, 24, 11), "x          ");
  conprintf("\f");
  EXPECT_EQ(text_at(69, 20, 11), "x          ");
  EXPECT_EQ(hw_cursor(), (ConPos{70, 20}));
}

TEST_F(ScreenTest, OffScreenBufferTakesTheCellsAndTheCursorStillMoves) {
  std::vector<std::uint8_t> buf(kConsoleBufferBytes, 0);
  const std::vector<std::uint8_t> video(platform::color_memory(),
                                        platform::color_memory() + platform::kVideoBytes);
  setwindow(buf.data(), 0, 0, 79, 24, 1);
  locate(3, 2);
  conprintf("hi");
  EXPECT_EQ(text_at(3, 2, 2, buf.data()), "hi");
  EXPECT_EQ(attr_at(3, 2, buf.data()), 0x07);
  // The buffer redirects cells only. Tracking is still on, so the end of the print stores the
  // position in the hardware cursor.
  EXPECT_EQ(hw_cursor(), (ConPos{5, 2}));
  EXPECT_EQ(std::memcmp(platform::color_memory(), video.data(), platform::kVideoBytes), 0);

  locate(0, 24);
  conprintf("\n");  // scrolls the buffer; and nothing is written past it
  locate(0, 40);
  conprintf("x");
  EXPECT_EQ(text_at(3, 1, 2, buf.data()), "hi");

  restorewindow();
  locate(0, 24);
  conprintf("v");
  EXPECT_EQ(text_at(0, 24, 1), "v");
}

// The second setwindow overwrites the saved copy of the full-screen window with 1, 2, 3, 4, so the
// first window cannot be reached again through restorewindow.
TEST_F(ScreenTest, SetwindowKeepsOneLevel) {
  setwindow(nullptr, 1, 2, 3, 4, 0);
  setwindow(nullptr, 5, 6, 7, 8, 1);
  restorewindow();
  const ConsoleState& cs = console_state();
  EXPECT_EQ((ConWindow{cs.winleft, cs.wintop, cs.winright, cs.winbottom, cs.winscroll}),
            (ConWindow{1, 2, 3, 4, 0}));
  restorewindow();  // the stored copy is unchanged
  EXPECT_EQ(console_state().winleft, 1);
}

TEST_F(ScreenTest, LocateRestoreposAndCursorReads) {
  locate(10, 3);
  locate(40, 7);
  EXPECT_EQ(curcol(), 40);
  EXPECT_EQ(currow(), 7);
  // The second locate saved (10, 3) as the previous position, and that is where the cursor
  // returns.
  restorepos();
  EXPECT_EQ(hw_cursor(), (ConPos{10, 3}));
}

TEST_F(ScreenTest, CursorTracking) {
  cursortrack(1);  // already on: nothing changes
  EXPECT_EQ(console_state().tracking, 1);

  locate(5, 5);
  cursortrack(0);
  cursortrack(1);  // no output in between: the hardware cursor is not touched
  EXPECT_EQ(hw_cursor(), (ConPos{5, 5}));

  cursortrack(0);
  // The console's own position still equals the one saved when tracking went off, so turning it on
  // again sees no output and keeps the foreign move.
  platform::set_cursor(60, 20);  // moved by someone else while tracking is off
  cursortrack(1);
  EXPECT_EQ(hw_cursor(), (ConPos{60, 20}));

  locate(5, 5);
  cursortrack(0);
  conprintf("abc");
  EXPECT_EQ(hw_cursor(), (ConPos{5, 5}));  // printing leaves it alone
  EXPECT_EQ(curcol(), 8);
  locate(0, 9);
  conprintf("d");
  // Printing and locate have moved the console's position from (5, 5) to (1, 9), so this time it
  // is copied to the hardware cursor.
  cursortrack(1);
  EXPECT_EQ(hw_cursor(), (ConPos{1, 9}));
  EXPECT_EQ(text_at(5, 5, 3), "abc");
}

// A background of 7 becomes plain 0x70. Otherwise only bits 0x88 survive and the foreground
// becomes 7: 0xCE & 0x88 is 0x88, and | 0x07 gives 0x8F.
TEST_F(ScreenTest, MapattrOnAMonochromeDisplay) {
  static const struct {
    int in, colour, mono;
  } cases[] = {{0x4F, 0x4F, 0x0F}, {0x7E, 0x7E, 0x70}, {0xCE, 0xCE, 0x8F}, {0x07, 0x07, 0x07}};
  for (const auto& c : cases) {
    set_color_display(1);
    EXPECT_EQ(mapattr(c.in), c.colour);
    set_color_display(0);
    EXPECT_EQ(mapattr(c.in), c.mono);
    setcolor(c.in);
    EXPECT_EQ(console_state().attr, c.mono);
  }
  // The display is still set to monochrome here, so setcolor would have stored 0x0F.
  setattr(0x4F);  // unmapped
  EXPECT_EQ(console_state().attr, 0x4F);
}

TEST_F(ScreenTest, CleareolBlanksToTheWindowsRightEdge) {
  fill_screen('x', 0x07);
  setwindow(nullptr, 0, 0, 50, 24, 1);
  setattr(0x20);
  locate(40, 3);
  cleareol();
  // Columns 40 to 50 are eleven blanks, with an untouched x on either side.
  EXPECT_EQ(text_at(39, 3, 13), "x           x");
  EXPECT_EQ(attr_at(50, 3), 0x20);
  EXPECT_EQ(hw_cursor(), (ConPos{40, 3}));
}

TEST_F(ScreenTest, VideoSegmentIsChosenOnFirstUse) {
  platform::set_video_mode(7);
  EXPECT_EQ(videoseg(), platform::mono_memory());
  EXPECT_EQ(otherseg(), platform::color_memory());
  platform::set_video_mode(3);
  EXPECT_EQ(videoseg(), platform::mono_memory());  // the change is not noticed
  // otherseg asks for the video mode on each call while videoseg keeps its first answer, so after
  // the change both give the monochrome memory.
  EXPECT_EQ(otherseg(), platform::mono_memory());
  conprintf("m");
  EXPECT_EQ(text_at(0, 0, 1, platform::mono_memory()), "m");

  // Clears the detected flag, so the next videoseg call looks at the mode again and finds 3.
  reset_screen();
  EXPECT_EQ(videoseg(), platform::color_memory());
}

}  // namespace
}  // namespace console
