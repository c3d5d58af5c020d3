/*
 * Checks the adapter's starting state, then changes it and checks that a reset restores it.
 */
#include "platform/pc/video.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(VideoTest, StartsBlankInMode3AndResets) {
  // The state is shared by the whole process, so an earlier test may have changed it.
  reset_video();
  for (std::uint8_t* mem : {color_memory(), mono_memory()}) {
    for (std::size_t i = 0; i < kVideoBytes; i += 2) {
      ASSERT_EQ(mem[i], ' ');
      ASSERT_EQ(mem[i + 1], 0x07);
    }
  }
  EXPECT_NE(color_memory(), mono_memory());
  EXPECT_EQ(get_video_mode(), 3);
  // Starts from values other than the expected ones, so a getter that writes nothing fails.
  std::uint8_t col = 9, row = 9, start = 0, end = 0;
  get_cursor(&col, &row);
  EXPECT_EQ(col, 0);
  EXPECT_EQ(row, 0);
  get_cursor_lines(&start, &end);
  EXPECT_EQ(start, 6);
  EXPECT_EQ(end, 7);

  color_memory()[0] = 'X';
  set_video_mode(7);
  set_cursor(12, 10);
  set_cursor_lines(0x20, 0);
  get_cursor(&col, &row);
  EXPECT_EQ(col, 12);
  EXPECT_EQ(row, 10);
  reset_video();
  EXPECT_EQ(color_memory()[0], ' ');
  EXPECT_EQ(get_video_mode(), 3);
}

}  // namespace
}  // namespace platform
