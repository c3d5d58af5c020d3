/*
 * Compares both bytes of each box cell in crashbox_image() with a literal table that groups like
 * rows and folds the 67 columns into seven classes, so the expected frame does not depend on the
 * code that builds the image.
 */
#include "failure/crashbox.h"

#include <gtest/gtest.h>

namespace failure {
namespace {

struct Cell {
  int ch, attr;
};

// The box by rows: columns 0, 1, 2, 3 to 63 (all alike), 64, 65 and 66.
struct RowCase {
  int first_row, last_row;
  Cell cols[7];
};

// clang-format off
const RowCase kRows[] = {
    {0, 0, {{0xDB, 0xDE}, {0xDF, 0xDE}, {0xDF, 0xDE}, {0xDF, 0xDE}, {0xDF, 0xDE}, {0xDF, 0xDE}, {0xDB, 0xDE}}},
    {1, 1, {{0xDB, 0xDE}, {0x20, 0xDE}, {0xDB, 0x4E}, {0xDF, 0x4E}, {0xDB, 0x4E}, {0x20, 0xDE}, {0xDB, 0xDE}}},
    {2, 6, {{0xDB, 0xDE}, {0x20, 0xDE}, {0xDB, 0x4E}, {0x20, 0x4F}, {0xDB, 0x4E}, {0x20, 0xDE}, {0xDB, 0xDE}}},
    {7, 7, {{0xDB, 0xDE}, {0x20, 0xDE}, {0xDB, 0x4E}, {0xDC, 0x4E}, {0xDB, 0x4E}, {0x20, 0xDE}, {0xDB, 0xDE}}},
    {8, 8, {{0xDB, 0xDE}, {0xDC, 0xDE}, {0xDC, 0xDE}, {0xDC, 0xDE}, {0xDC, 0xDE}, {0xDC, 0xDE}, {0xDB, 0xDE}}},
};
// clang-format on

int column_class(int col) {
  if (col <= 2) return col;
  if (col <= 63) return 3;
  // Columns 64, 65 and 66 give 4, 5 and 6; a larger column would index past cols.
  return col - 60;
}

TEST(CrashBoxTest, CellsFollowTheFrameTable) {
  static_assert(kCrashBoxCells == 707);
  const std::uint8_t* image = crashbox_image();
  for (const RowCase& rc : kRows) {
    for (int r = rc.first_row; r <= rc.last_row; ++r) {
      for (int c = 0; c < kCrashBoxWidth; ++c) {
        const Cell want = rc.cols[column_class(c)];
        // Rows lie 80 cells apart, not 67; the last cell, column 66 of row 8, starts at byte 1412
        // of 1414, so the image ends there.
        const std::uint8_t* cell = image + (r * 80 + c) * 2;
        ASSERT_EQ(cell[0], want.ch) << "cell " << c << "," << r;
        ASSERT_EQ(cell[1], want.attr) << "cell " << c << "," << r;
      }
    }
  }
}

}  // namespace
}  // namespace failure
