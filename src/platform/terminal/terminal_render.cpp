#include "platform/terminal/terminal_render.h"

#include <algorithm>
#include <cstring>

#include "platform/terminal/terminal_glyphs.h"

namespace platform {

namespace {

constexpr std::uint16_t kBlank = 0x0720;  // blank in light grey on black
constexpr int kRowBytes = kScreenCols * 2;

// A cell as (attribute << 8 | character); NUL shows as a blank.
std::uint16_t cell_at(const std::uint8_t* cells, int row, int col) {
  const std::uint8_t* p = cells + row * kRowBytes + col * 2;
  std::uint8_t ch = p[0] == 0 ? 0x20 : p[0];
  return static_cast<std::uint16_t>(p[1] << 8 | ch);
}

bool row_in_use(const std::uint8_t* cells, int row) {
  for (int c = 0; c < kScreenCols; ++c) {
    if (cell_at(cells, row, c) != kBlank) return true;
  }
  return false;
}

void append_count(std::string& out, int n, char final) {
  out += "\x1b[";
  if (n != 1) out += std::to_string(n);
  out += final;
}

void set_style(TermRenderer& r, const Style& to, std::string& out) {
  if (!r.style_known) {
    out += "\x1b[0m";
    r.style = Style{};
    r.style_known = true;
  }
  append_sgr_change(out, r.style, to, r.cfg.color);
  r.style = to;
}

void move_to(TermRenderer& r, int line, int col, std::string& out) {
  if (line < r.crow) append_count(out, r.crow - line, 'A');
  if (line > r.crow) append_count(out, line - r.crow, 'B');
  r.crow = line;
  if (col == r.ccol) return;
  if (col == 0 || r.ccol < 0) {
    out += '\r';
    if (col > 0) append_count(out, col, 'C');
  } else if (col > r.ccol) {
    append_count(out, col - r.ccol, 'C');
  } else if (r.ccol - col > col + 3) {
    out += '\r';
    append_count(out, col, 'C');
  } else {
    append_count(out, r.ccol - col, 'D');
  }
  r.ccol = col;
}

void blank_line(TermRenderer& r, int line) {
  r.shadow[line].fill(kBlank);
  r.known[line] = true;
}

// Clears from the cursor to the end of its line, in the default colours so
// that the cleared cells match a blank of the screen.
void erase_to_end(TermRenderer& r, std::string& out) {
  set_style(r, Style{}, out);
  out += "\x1b[K";
}

// A new line below the region's last one: the terminal scrolls when the
// region stands at its bottom, and the line that leaves the top goes to its
// scrollback. The new line may hold old text of the terminal, so it is cleared.
void push_line_below(TermRenderer& r, std::string& out) {
  move_to(r, r.lines - 1, 0, out);
  set_style(r, Style{}, out);
  out += '\n';
  erase_to_end(r, out);
  r.crow = r.lines;
  r.ccol = 0;
}

// The terminal's modes stay as they are but for the cursor, hidden here once
// and shown again when the terminal is given back: autowrap stays on (no line
// is ever written past the last column), so that a run killed outright leaves
// a terminal that wraps as before.
void open_region(TermRenderer& r, std::string& out) {
  out += "\x1b[?25l";
  out += '\r';
  r.crow = 0;
  r.ccol = 0;
  r.style_known = false;
  erase_to_end(r, out);
  r.lines = 1;
  blank_line(r, 0);
  r.started = true;
}

void grow_region(TermRenderer& r, std::string& out) {
  if (r.lines == 0) {
    open_region(r, out);
    return;
  }
  push_line_below(r, out);
  blank_line(r, r.lines);
  ++r.lines;
}

// Scrolls the region's lines up by one through the terminal: the line that
// leaves the top keeps what it showed, and a blank line comes in at the bottom.
void scroll_region(TermRenderer& r, std::string& out) {
  push_line_below(r, out);
  r.crow = r.lines - 1;
  for (int i = 0; i + 1 < r.lines; ++i) {
    r.shadow[i] = r.shadow[i + 1];
    r.known[i] = r.known[i + 1];
  }
  blank_line(r, r.lines - 1);
}

void shift_seen_up(TermRenderer& r) {
  std::memmove(r.seen.data(), r.seen.data() + kRowBytes, kVideoBytes - kRowBytes);
  for (int c = 0; c < kScreenCols; ++c) {
    r.seen[kVideoBytes - kRowBytes + c * 2] = 0x20;
    r.seen[kVideoBytes - kRowBytes + c * 2 + 1] = 0x07;
  }
}

// Chooses the first emulated row to show when not all rows in use fit: the
// window moves as little as it can to take in the rows that changed, and
// shows the lowest part of a change taller than itself.
int follow(const TermRenderer& r, int used, int lines, int cmin, int cmax) {
  int v = r.vtop;
  if (cmin >= 0) {
    if (cmax - cmin + 1 > lines || cmax > v + lines - 1) {
      v = cmax - lines + 1;
    } else if (cmin < v) {
      v = cmin;
    }
  }
  return std::clamp(v, 0, used - lines);
}

// Whether writing the unchanged cell `c` again costs less than a cursor
// motion over it: the cursor stands on it, its style is the one in force, and
// a change follows within a few cells.
bool cheaper_to_rewrite(const TermRenderer& r, const Frame& f, int row, int line, int c, int last) {
  constexpr int kReach = 3;
  if (r.crow != line || r.ccol != c || !r.style_known) return false;
  for (int n = c; n <= std::min(last, c + kReach); ++n) {
    std::uint16_t cell = cell_at(f.cells, row, n);
    if (style_of(static_cast<std::uint8_t>(cell >> 8), r.cfg.color, f.mono) != r.style) {
      return false;
    }
    if (r.shadow[line][n] != cell) return true;
  }
  return false;
}

void draw_line(TermRenderer& r, const Frame& f, int line, bool changed, std::string& out) {
  int row = r.vtop + line;
  int width = std::min(kScreenCols, r.cols);
  if (!r.known[line]) {
    move_to(r, line, 0, out);
    erase_to_end(r, out);
    blank_line(r, line);
  }
  auto& shown = r.shadow[line];
  int last = -1;  // last cell to draw that is not a blank
  for (int c = 0; c < width; ++c) {
    if (cell_at(f.cells, row, c) != kBlank) last = c;
  }
  if (changed && width < kScreenCols) {
    for (int c = width; c < kScreenCols; ++c) {
      if (cell_at(f.cells, row, c) != kBlank) r.clipped = true;
    }
  }
  for (int c = 0; c <= last; ++c) {
    std::uint16_t want = cell_at(f.cells, row, c);
    if (shown[c] == want && !cheaper_to_rewrite(r, f, row, line, c, last)) continue;
    move_to(r, line, c, out);
    set_style(r, style_of(static_cast<std::uint8_t>(want >> 8), r.cfg.color, f.mono), out);
    append_glyph(out, static_cast<std::uint8_t>(want & 0xFF), r.cfg.utf8);
    shown[c] = want;
    // The cursor at the terminal's last column may wait to wrap; a CR before
    // the next motion settles it on every terminal.
    r.ccol = c + 1 < r.cols ? c + 1 : -1;
  }
  for (int c = last + 1; c < width; ++c) {
    if (shown[c] != kBlank) {
      move_to(r, line, c, out);
      erase_to_end(r, out);
      std::fill(shown.begin() + c, shown.end(), kBlank);
      break;
    }
  }
}

}  // namespace

void render_init(TermRenderer& r, int cols, int rows, const RenderConfig& cfg) {
  r = TermRenderer{};
  r.cfg = cfg;
  r.cols = std::max(cols, 1);
  r.rows = std::max(rows, 1);
  for (std::size_t i = 0; i < r.seen.size(); i += 2) {
    r.seen[i] = 0x20;
    r.seen[i + 1] = 0x07;
  }
}

void render_scrolled(TermRenderer& r) { ++r.pending_scrolls; }

void render_frame(TermRenderer& r, const Frame& f, std::string& out) {
  int scrolls = r.pending_scrolls;
  r.pending_scrolls = 0;
  for (int i = 0; i < scrolls; ++i) shift_seen_up(r);
  if (r.lines == 0) scrolls = 0;
  if (f.mono != r.mono) {
    r.mono = f.mono;
    r.known.fill(false);
  }

  int used = r.used;
  int cmin = -1, cmax = -1;
  std::array<bool, kScreenRows> changed{};
  for (int row = 0; row < kScreenRows; ++row) {
    if (row_in_use(f.cells, row)) used = std::max(used, row + 1);
    changed[row] =
        std::memcmp(f.cells + row * kRowBytes, r.seen.data() + row * kRowBytes, kRowBytes) != 0;
  }
  for (int row = 0; row < used; ++row) {
    if (!changed[row]) continue;
    if (cmin < 0) cmin = row;
    cmax = row;
  }
  int lines = std::min(used, r.rows);
  int v = used > lines ? follow(r, used, lines, cmin, cmax) : 0;
  if (cmin >= 0 && (cmin < v || cmax >= v + lines)) r.clipped = true;

  for (int i = 0; i < scrolls; ++i) scroll_region(r, out);
  while (r.lines < lines) grow_region(r, out);
  for (; r.vtop < v; ++r.vtop) scroll_region(r, out);
  // Moving back up needs no scrolling: the lines are drawn over with the rows
  // they show now, by difference like any other change.
  if (v < r.vtop) r.vtop = v;
  r.used = used;

  for (int line = 0; line < r.lines; ++line) {
    draw_line(r, f, line, changed[r.vtop + line], out);
  }
  std::memcpy(r.seen.data(), f.cells, kVideoBytes);
}

void render_restore(const TermRenderer& r, std::string& out) {
  if (!r.started) return;
  if (!r.style_known || r.style != Style{}) out += "\x1b[0m";
  out += "\x1b[?25h";
  if (r.crow < r.lines - 1) append_count(out, r.lines - 1 - r.crow, 'B');
  out += "\r\n";
}

void render_restart(TermRenderer& r) {
  r.lines = 0;
  r.known.fill(false);
  r.crow = 0;
  r.ccol = -1;
  r.style_known = false;
  r.started = false;
}

void render_resize(TermRenderer& r, int cols, int rows, std::string& out) {
  render_restore(r, out);
  render_restart(r);
  r.cols = std::max(cols, 1);
  r.rows = std::max(rows, 1);
}

}  // namespace platform
