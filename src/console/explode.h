// Exploding windows: a rectangle of a stored screen image opens on the screen
// growing from its centre in steps, with a short pause after each, then gets a
// drop shadow below and to the right.
//
// An image has the layout of text memory (cells of character and attribute,
// 80 cells to a row) and must reach the last cell of the rectangle. Windows
// always go to video memory; cells that would fall outside the 80x25 screen
// are dropped.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "console/conprintf.h"
#include "util/fmtargs.h"

namespace console {

// Opens the image rectangle (x1, y1)-(x2, y2), corners inclusive, with its
// top-left corner at screen cell (dx, dy); shadow nonzero lays the shadow.
void explode(const std::uint8_t* image, int x1, int y1, int x2, int y2, int dx, int dy, int shadow);
void explodewin(const std::uint8_t* image, int x1, int y1, int x2, int y2, int dx, int dy);
// The rectangle opens where it lies in the image.
void explodehere(const std::uint8_t* image, int x1, int y1, int x2, int y2);
void explodeflat(const std::uint8_t* image, int x1, int y1, int x2, int y2, int dx, int dy);

// The screen position that printat counts from (set by every explode).
void setorigin(int col, int row);

// Nonzero (the default): windows grow in steps; 0: drawn in one step.
int explodeanim();
void set_explodeanim(int on);

// locate(origin + (col, row)), then conprintf. The format may take at most six
// 16-bit words of values, a text counting two.
int vprintat(int col, int row, const char* format, util::FmtArgs args);

template <class T>
constexpr int printat_words() {
  using D = std::decay_t<T>;
  return std::is_pointer_v<D> || std::is_same_v<D, std::string> ? 2 : 1;
}

template <class... A>
int printat(int col, int row, ConsoleFormat<A...> format, const A&... args) {
  static_assert((0 + ... + printat_words<A>()) <= 6, "printat takes at most six words of values");
  const auto packed = util::pack_fmt_args(args...);
  return vprintat(col, row, format.get(), util::view_fmt_args(packed));
}

// For tests: called after every drawing step with its number from 1.
void set_explode_step_hook(void (*hook)(int step));
void reset_explode();

}  // namespace console
