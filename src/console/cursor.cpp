#include "console/cursor.h"

#include <algorithm>
#include <cstdint>

#include "platform/pc/video.h"

namespace console {

namespace {

constexpr int kHistory = 10;
constexpr int kShapes = 3;

// Start and end scan lines: colour shapes 0-2, then monochrome (mode 7).
// A start line with bit 5 set hides the cursor.
constexpr std::uint8_t kShapeStart[2 * kShapes] = {0x20, 6, 4, 0x20, 11, 6};
constexpr std::uint8_t kShapeEnd[2 * kShapes] = {0x00, 7, 7, 0x00, 12, 12};

struct CursorModule {
  std::uint16_t shapehist[kHistory] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};  // newest first
};

CursorModule g;

void set_shape(int shape) {
  const int index = (platform::get_video_mode() == 7 ? kShapes : 0) + shape;
  platform::set_cursor_lines(kShapeStart[index], kShapeEnd[index]);
}

}  // namespace

void cursorshape(int shape) {
  if (shape < 0 || shape >= kShapes) return;
  std::copy_backward(g.shapehist, g.shapehist + kHistory - 1, g.shapehist + kHistory);
  g.shapehist[0] = static_cast<std::uint16_t>(shape);
  set_shape(shape);
}

void restoreshape() {
  std::copy(g.shapehist + 1, g.shapehist + kHistory, g.shapehist);
  set_shape(g.shapehist[0]);
}

int curshape() { return g.shapehist[0]; }

void reset_cursor() { g = CursorModule{}; }

}  // namespace console
