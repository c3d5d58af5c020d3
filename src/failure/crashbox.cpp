#include "failure/crashbox.h"

#include <array>

namespace failure {

namespace {

constexpr std::uint8_t kFull = 0xDB;   // full block
constexpr std::uint8_t kUpper = 0xDF;  // upper half block
constexpr std::uint8_t kLower = 0xDC;  // lower half block
constexpr std::uint8_t kBlank = 0x20;

constexpr std::uint8_t kOuter = 0xDE;   // blinking yellow on magenta
constexpr std::uint8_t kInner = 0x4E;   // yellow on red
constexpr std::uint8_t kInside = 0x4F;  // bright white on red

struct Cell {
  std::uint8_t ch, attr;
};

// An outer frame of full blocks with half-block edges, a blank gutter one
// column wide, and an inner frame around the 61 by 5 cells of the message.
constexpr Cell box_cell(int col, int row) {
  constexpr int kLast = kCrashBoxWidth - 1;
  constexpr int kBottom = kCrashBoxHeight - 1;
  if (col == 0 || col == kLast) return {kFull, kOuter};
  if (row == 0) return {kUpper, kOuter};
  if (row == kBottom) return {kLower, kOuter};
  if (col == 1 || col == kLast - 1) return {kBlank, kOuter};
  if (col == 2 || col == kLast - 2) return {kFull, kInner};
  if (row == 1) return {kUpper, kInner};
  if (row == kBottom - 1) return {kLower, kInner};
  return {kBlank, kInside};
}

constexpr std::array<std::uint8_t, kCrashBoxCells * 2> build_image() {
  std::array<std::uint8_t, kCrashBoxCells * 2> image{};
  for (int i = 0; i < kCrashBoxCells; ++i) {
    const int col = i % 80;
    const int row = i / 80;
    // The cells right of the box in each row are never shown.
    const Cell c = col < kCrashBoxWidth ? box_cell(col, row) : Cell{kBlank, 0x07};
    image[i * 2] = c.ch;
    image[i * 2 + 1] = c.attr;
  }
  return image;
}

constexpr std::array<std::uint8_t, kCrashBoxCells* 2> kImage = build_image();

}  // namespace

const std::uint8_t* crashbox_image() { return kImage.data(); }

}  // namespace failure
