/*
 * Keeps the emulated adapter's state in one static object: both text memories, the mode and the
 * cursor. The memories are handed out as pointers for callers to write through, while the other
 * values are copied in and out.
 */
#include "platform/pc/video.h"

namespace platform {

namespace {

struct VideoModule {
  std::uint8_t color[kVideoBytes] = {};
  std::uint8_t mono[kVideoBytes] = {};
  int mode = 3;
  std::uint8_t col = 0, row = 0;
  std::uint8_t line_start = 6, line_end = 7;

  constexpr VideoModule() {
    for (std::size_t i = 0; i < kVideoBytes; i += 2) {
      color[i] = mono[i] = ' ';
      color[i + 1] = mono[i + 1] = 0x07;
    }
  }
};

// Initialised at compile time, so other statics' constructors can already use it.
constinit VideoModule g;

}  // namespace

std::uint8_t* color_memory() { return g.color; }

std::uint8_t* mono_memory() { return g.mono; }

int get_video_mode() { return g.mode; }

void set_video_mode(int mode) { g.mode = mode; }

void get_cursor(std::uint8_t* col, std::uint8_t* row) {
  *col = g.col;
  *row = g.row;
}

void set_cursor(std::uint8_t col, std::uint8_t row) {
  g.col = col;
  g.row = row;
}

void set_cursor_lines(std::uint8_t start, std::uint8_t end) {
  g.line_start = start;
  g.line_end = end;
}

void get_cursor_lines(std::uint8_t* start, std::uint8_t* end) {
  *start = g.line_start;
  *end = g.line_end;
}

// Assigns in place, so pointers handed out earlier stay valid.
void reset_video() { g = VideoModule{}; }

}  // namespace platform
