#include "console/explode.h"

#include <algorithm>

#include "console/conprintf.h"
#include "console/screen.h"
#include "platform/pc/display.h"
#include "platform/pc/video.h"

namespace console {

namespace {

constexpr int kCols = platform::kScreenCols;
constexpr int kRows = platform::kScreenRows;
constexpr unsigned kStepPauseMs = 10;

struct ExplodeModule {
  int explodeanim = 1;
  int origin_col = 0;
  int origin_row = 0;
  void (*step_hook)(int step) = nullptr;
};

ExplodeModule g;

// Copies count cells of image row sy from column sx to screen row ty from
// column tx; cells off the screen are dropped.
void copy_piece(std::uint8_t* screen, const std::uint8_t* image, int sx, int sy, int count, int tx,
                int ty) {
  if (ty < 0 || ty >= kRows) return;
  for (int k = 0; k < count; ++k) {
    const int col = tx + k;
    if (col < 0 || col >= kCols) continue;
    const std::uint8_t* from = image + (sy * kCols + sx + k) * 2;
    std::uint8_t* to = screen + (ty * kCols + col) * 2;
    to[0] = from[0];
    to[1] = from[1];
  }
}

// Keeps the character; the attribute keeps only its foreground colour.
void shade(std::uint8_t* screen, int col, int row) {
  if (col < 0 || col >= kCols || row < 0 || row >= kRows) return;
  screen[(row * kCols + col) * 2 + 1] &= 0x07;
}

void lay_shadow(std::uint8_t* screen, int dx, int dy, int ex, int ey) {
  if (ey <= kRows - 2) {
    for (int c = dx + 2; c <= ex; ++c) shade(screen, c, ey + 1);
  }
  if (ex <= kCols - 2) {
    const int last = std::min(ey + 1, kRows - 1);
    for (int r = dy + 1; r <= last; ++r) {
      shade(screen, ex + 1, r);
      if (ex <= kCols - 3) shade(screen, ex + 2, r);
    }
  }
}

}  // namespace

void explode(const std::uint8_t* image, int x1, int y1, int x2, int y2, int dx, int dy,
             int shadow) {
  setorigin(dx, dy);
  std::uint8_t* screen = videoseg();
  // An image has no cells before its start, and a crossed rectangle none at all.
  if (x1 < 0 || y1 < 0 || x2 < x1 || y2 < y1) return;

  const int w = x2 - x1 + 1;
  const int h_full = y2 - y1 + 1;
  const int hw = (w + 1) / 2;
  const int hh = (h_full + 1) / 2;
  const int cx = dx + w / 2;
  const int cy = dy + h_full / 2;
  const int ow = w % 2;
  const int oh = h_full % 2;

  int h = g.explodeanim != 0 ? 0 : hw - 1;
  int v = g.explodeanim != 0 ? 0 : hh - 1;
  int step = 0;
  while (h != hw || v != hh) {
    h = std::min(h + 2, hw);
    v = std::min(v + 1, hh);
    // The four corners of the image, h cells wide and v rows high, around the
    // centre; with an odd size the centre column or row gets two pieces.
    for (int i = 0; i < v; ++i) {
      copy_piece(screen, image, x1, y1 + i, h, cx - h + ow, cy - v + oh + i);
      copy_piece(screen, image, x2 - h + 1, y1 + i, h, cx, cy - v + oh + i);
      copy_piece(screen, image, x1, y2 - v + 1 + i, h, cx - h + ow, cy + i);
      copy_piece(screen, image, x2 - h + 1, y2 - v + 1 + i, h, cx, cy + i);
    }
    platform::display_flush();
    platform::display_pause(kStepPauseMs);
    if (g.step_hook != nullptr) g.step_hook(++step);
  }
  if (shadow != 0) {
    lay_shadow(screen, dx, dy, dx + w - 1, dy + h_full - 1);
    platform::display_flush();
  }
}

void explodewin(const std::uint8_t* image, int x1, int y1, int x2, int y2, int dx, int dy) {
  explode(image, x1, y1, x2, y2, dx, dy, 1);
}

void explodehere(const std::uint8_t* image, int x1, int y1, int x2, int y2) {
  explode(image, x1, y1, x2, y2, x1, y1, 1);
}

void explodeflat(const std::uint8_t* image, int x1, int y1, int x2, int y2, int dx, int dy) {
  explode(image, x1, y1, x2, y2, dx, dy, 0);
}

void setorigin(int col, int row) {
  g.origin_col = col;
  g.origin_row = row;
}

int explodeanim() { return g.explodeanim; }

void set_explodeanim(int on) { g.explodeanim = on; }

int vprintat(int col, int row, const char* format, util::FmtArgs args) {
  locate(col + g.origin_col, row + g.origin_row);
  return vconprintf(format, args);
}

void set_explode_step_hook(void (*hook)(int step)) { g.step_hook = hook; }

void reset_explode() { g = ExplodeModule{}; }

}  // namespace console
