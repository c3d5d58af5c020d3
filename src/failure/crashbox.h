// The screen image of the crash box: a framed box 67 cells wide and 9 rows
// high at the top-left of an image laid out like text memory (80 cells to a
// row), stored up to its last cell.
#pragma once

#include <cstdint>

namespace failure {

constexpr int kCrashBoxWidth = 67;
constexpr int kCrashBoxHeight = 9;
constexpr int kCrashBoxCells = (kCrashBoxHeight - 1) * 80 + kCrashBoxWidth;  // 707

// kCrashBoxCells cells of (character, attribute).
const std::uint8_t* crashbox_image();

}  // namespace failure
