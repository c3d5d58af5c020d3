/*
 * Checks cursor shapes by the scan lines they set and by the shape history that restoreshape goes
 * back through.
 */
#include "console/cursor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "console/console_testing.h"

namespace console {
namespace {

std::pair<int, int> lines() {
  std::uint8_t start = 0, end = 0;
  platform::get_cursor_lines(&start, &end);
  return {start, end};
}

class CursorTest : public ::testing::Test {
 protected:
  // The history is a global that outlives a test; the reset fills it with shape 1.
  void SetUp() override { testing::fresh_console(); }
};

TEST_F(CursorTest, ScanLinesByDisplayType) {
  static const struct {
    int mode, shape;
    std::pair<int, int> want;
  } cases[] = {
      {3, 0, {0x20, 0}}, {3, 1, {6, 7}},   {3, 2, {4, 7}},
      {7, 0, {0x20, 0}}, {7, 1, {11, 12}}, {7, 2, {6, 12}},
  };
  for (const auto& c : cases) {
    // The mode comes first because cursorshape picks its lines by the mode in force.
    platform::set_video_mode(c.mode);
    cursorshape(c.shape);
    EXPECT_EQ(lines(), c.want) << "mode " << c.mode << " shape " << c.shape;
    EXPECT_EQ(curshape(), c.shape);
  }
}

TEST_F(CursorTest, RestoreshapeWalksBackThroughTheHistory) {
  EXPECT_EQ(curshape(), 1);
  cursorshape(2);
  cursorshape(0);
  restoreshape();
  EXPECT_EQ(curshape(), 2);
  EXPECT_EQ(lines(), (std::pair<int, int>{4, 7}));
  restoreshape();
  EXPECT_EQ(curshape(), 1);
  EXPECT_EQ(lines(), (std::pair<int, int>{6, 7}));
}

TEST_F(CursorTest, HistoryHoldsTenAndTheOldestStays) {
  cursorshape(0);  // pushed out by the ten below
  for (int i = 0; i < 10; ++i) cursorshape(i == 0 ? 2 : 1);
  // The history is now nine 1s, then the 2. Nine steps bring the 2 to the front, and since the
  // last entry is copied forward, further steps stay on it.
  for (int i = 0; i < 9; ++i) restoreshape();
  EXPECT_EQ(curshape(), 2);
  restoreshape();
  restoreshape();
  EXPECT_EQ(curshape(), 2);
}

TEST_F(CursorTest, UnknownShapeIsIgnored) {
  cursorshape(2);
  cursorshape(3);
  cursorshape(-1);
  EXPECT_EQ(curshape(), 2);
  EXPECT_EQ(lines(), (std::pair<int, int>{4, 7}));
  // One step back reaches the starting shape, so the refused calls left no entries.
  restoreshape();
  EXPECT_EQ(curshape(), 1);
}

}  // namespace
}  // namespace console
