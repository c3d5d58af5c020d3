// Helpers of the console's tests: a fresh machine and views of its cells.
#pragma once

#include <cstdint>
#include <string>

#include "console/cursor.h"
#include "console/explode.h"
#include "console/keys.h"
#include "console/screen.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/video.h"

namespace console::testing {

inline void fresh_console() {
  platform::reset_video();
  platform::reset_keyboard();
  reset_screen();
  reset_explode();
  reset_keys();
  reset_cursor();
}

inline const std::uint8_t* cell(const std::uint8_t* buf, int col, int row) {
  return buf + (row * 80 + col) * 2;
}

// The characters of len cells from (col, row) of buf (video memory by default).
inline std::string text_at(int col, int row, int len,
                           const std::uint8_t* buf = platform::color_memory()) {
  std::string s;
  for (int i = 0; i < len; ++i) s += static_cast<char>(cell(buf, col + i, row)[0]);
  return s;
}

inline int attr_at(int col, int row, const std::uint8_t* buf = platform::color_memory()) {
  return cell(buf, col, row)[1];
}

// Every cell of the video memory becomes (ch, attr).
inline void fill_screen(std::uint8_t ch, std::uint8_t attr) {
  std::uint8_t* m = platform::color_memory();
  for (std::size_t i = 0; i < platform::kVideoBytes; i += 2) {
    m[i] = ch;
    m[i + 1] = attr;
  }
}

inline ConPos hw_cursor() {
  ConPos p;
  platform::get_cursor(&p.col, &p.row);
  return p;
}

}  // namespace console::testing
