#include "platform/terminal/terminal_render.h"

#include <algorithm>
#include <cstring>

#include "platform/terminal/terminal_glyphs.h"

namespace platform {

namespace {

constexpr std::uint16_t kBlank = 0x0720;  // blank in light grey on black
constexpr int kRowBytes = kScreenCols * 2;

constexpr std::array<std::uint8_t, kRowBytes> blank_row() {
  std::array<std::uint8_t, kRowBytes> row{};
  for (int c = 0; c < kScreenCols; ++c) {
    row[c * 2] = 0x20;
    row[c * 2 + 1] = 0x07;
  }
  return row;
}
constexpr std::array<std::uint8_t, kRowBytes> kBlankRow = blank_row();

using Rows = std::array<bool, kScreenRows>;

// A cell as (attribute << 8 | character); NUL shows as a blank.
std::uint16_t cell_at(const std::uint8_t* cells, int row, int col) {
  const std::uint8_t* p = cells + row * kRowBytes + col * 2;
  std::uint8_t ch = p[0] == 0 ? 0x20 : p[0];
  return static_cast<std::uint16_t>(p[1] << 8 | ch);
}

Style style_at(const TermRenderer& r, std::uint16_t cell, bool mono) {
  return style_of(static_cast<std::uint8_t>(cell >> 8), r.cfg.color, mono, r.cfg.blink);
}

// Whether `row` of the frame differs from what the last frame had there,
// with the whole-screen scrolls since then taken into account.
bool row_changed(const TermRenderer& r, const Frame& f, int row, int scrolls) {
  const int was = row + scrolls;
  const std::uint8_t* before =
      was < kScreenRows ? r.seen.data() + was * kRowBytes : kBlankRow.data();
  return std::memcmp(f.cells + row * kRowBytes, before, kRowBytes) != 0;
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

// A line the region takes from the terminal: nothing written on it yet.
void new_line(TermRenderer& r, int line) {
  blank_line(r, line);
  r.reach[line] = 0;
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

// The region's first line, at the cursor's line, or below it when text stands
// before the cursor, so that the text stays.
void open_region(TermRenderer& r, std::string& out) {
  out += r.start_below ? "\r\n" : "\r";
  r.start_below = false;
  r.crow = 0;
  r.ccol = 0;
  r.style_known = false;
  erase_to_end(r, out);
  r.lines = 1;
  new_line(r, 0);
  r.started = true;
}

void grow_region(TermRenderer& r, std::string& out) {
  if (r.lines == 0) {
    open_region(r, out);
    return;
  }
  push_line_below(r, out);
  new_line(r, r.lines);
  ++r.lines;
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
  return std::clamp(v, r.floor, used - lines);
}

// Whether writing the unchanged cell `c` again costs less than a cursor
// motion over it: the cursor stands on it, its style is the one in force, and
// a change follows within a few cells.
bool cheaper_to_rewrite(const TermRenderer& r, const Frame& f, int row, int line, int c, int last) {
  constexpr int kReach = 3;
  if (r.crow != line || r.ccol != c || !r.style_known) return false;
  for (int n = c; n <= std::min(last, c + kReach); ++n) {
    std::uint16_t cell = cell_at(f.cells, row, n);
    if (style_at(r, cell, f.mono) != r.style) return false;
    if (r.shadow[line][n] != cell) return true;
  }
  return false;
}

// Makes region line `line` show emulated row `row`.
void draw_line(TermRenderer& r, const Frame& f, int line, int row, Rows& drawn, std::string& out) {
  drawn[row] = true;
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
  for (int c = 0; c <= last; ++c) {
    std::uint16_t want = cell_at(f.cells, row, c);
    if (shown[c] == want && !cheaper_to_rewrite(r, f, row, line, c, last)) continue;
    move_to(r, line, c, out);
    set_style(r, style_at(r, want, f.mono), out);
    append_glyph(out, static_cast<std::uint8_t>(want & 0xFF), r.cfg.utf8);
    shown[c] = want;
    r.reach[line] = static_cast<std::uint8_t>(std::max<int>(r.reach[line], c + 1));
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

// Scrolls the region's lines up by one through the terminal, and a blank line
// comes in at the bottom. The first line leaves the region for the terminal's
// history, so it is first brought up to date with `row`, the emulated row it
// shows by now (none when that has left the screen as well).
void scroll_region(TermRenderer& r, const Frame& f, int row, Rows& drawn, std::string& out) {
  if (row >= 0) draw_line(r, f, 0, row, drawn, out);
  push_line_below(r, out);
  r.crow = r.lines - 1;
  for (int i = 0; i + 1 < r.lines; ++i) {
    r.shadow[i] = r.shadow[i + 1];
    r.known[i] = r.known[i + 1];
    r.reach[i] = r.reach[i + 1];
  }
  new_line(r, r.lines - 1);
}

bool cut_at_right(const TermRenderer& r, const Frame& f, int row) {
  for (int c = r.cols; c < kScreenCols; ++c) {
    if (cell_at(f.cells, row, c) != kBlank) return true;
  }
  return false;
}

// Between frames the cursor stands, visible, at the start of the region's
// last line. While the frame draws it is hidden, unless the terminal shows
// the whole frame at once (synchronized output), which also keeps it still.
void wrap_frame(TermRenderer& r, std::size_t begin, std::string& out) {
  move_to(r, r.lines - 1, 0, out);
  out.insert(begin, r.synchronized ? "\x1b[?2026h" : "\x1b[?25l");
  out += r.synchronized ? "\x1b[?2026l" : "\x1b[?25h";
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

bool render_opens(const TermRenderer& r, const Frame& f) {
  if (r.lines > 0) return false;
  for (int row = 0; row < kScreenRows; ++row) {
    if (row_changed(r, f, row, r.pending_scrolls)) return true;
  }
  return false;
}

void render_frame(TermRenderer& r, const Frame& f, std::string& out) {
  const std::size_t begin = out.size();
  int scrolls = r.pending_scrolls;
  r.pending_scrolls = 0;
  Rows changed{};
  int first = -1, last = -1;
  for (int row = 0; row < kScreenRows; ++row) {
    changed[row] = row_changed(r, f, row, scrolls);
    if (!changed[row]) continue;
    if (first < 0) first = row;
    last = row;
  }
  if (f.mono != r.mono) {
    r.mono = f.mono;
    r.known.fill(false);
  }
  if (r.lines == 0) {
    // No line of the region is on the terminal to scroll: the rows left
    // behind go up with the screen, and the region opens at the first row
    // that changes.
    r.floor = std::max(r.floor - scrolls, 0);
    r.used = std::max(r.used - scrolls, 0);
    scrolls = 0;
    if (first >= 0) r.floor = std::min(r.floor, first);
    r.vtop = r.floor;
  }

  const int used = std::max(r.used, last + 1);
  const int lines = std::clamp(used - r.floor, 0, r.rows);
  int cmin = -1, cmax = -1;  // the changes the region can show
  for (int row = r.floor; row < used; ++row) {
    if (!changed[row]) continue;
    if (cmin < 0) cmin = row;
    cmax = row;
  }
  const int v = used - r.floor > lines ? follow(r, used, lines, cmin, cmax) : r.floor;

  Rows drawn{};
  for (int i = 0; i < scrolls; ++i) scroll_region(r, f, r.vtop + i - scrolls, drawn, out);
  while (r.lines < lines) grow_region(r, out);
  for (; r.vtop < v; ++r.vtop) scroll_region(r, f, r.vtop, drawn, out);
  // Moving back up needs no scrolling: the lines are drawn over with the rows
  // they show now, by difference like any other change.
  if (v < r.vtop) r.vtop = v;
  r.used = used;

  for (int line = 0; line < r.lines; ++line) draw_line(r, f, line, r.vtop + line, drawn, out);
  for (int row = 0; row < kScreenRows; ++row) {
    if (changed[row] && (!drawn[row] || cut_at_right(r, f, row))) r.clipped = true;
  }
  std::memcpy(r.seen.data(), f.cells, kVideoBytes);
  if (out.size() > begin) wrap_frame(r, begin, out);
}

void render_restore(const TermRenderer& r, std::string& out) {
  if (!r.started) return;
  if (!r.style_known || r.style != Style{}) out += "\x1b[0m";
  out += "\x1b[?25h";
  if (r.crow < r.lines - 1) append_count(out, r.lines - 1 - r.crow, 'B');
  // The line below may hold the rest of a line the terminal reflowed.
  out += "\r\n\x1b[K";
}

void render_restart(TermRenderer& r) {
  if (r.lines > 0) r.floor = r.vtop + r.lines;
  r.used = 0;
  r.lines = 0;
  r.known.fill(false);
  r.crow = 0;
  r.ccol = -1;
  r.style_known = false;
  r.started = false;
}

void render_resize(TermRenderer& r, int cols, int rows, int cursor_row, std::string& out) {
  const bool new_width = std::max(cols, 1) != r.cols;
  r.cols = std::max(cols, 1);
  r.rows = std::max(rows, 1);
  if (r.lines == 0) return;
  // The cursor stands at the start of the last line. The lines above it are
  // where they were as long as they are on the screen and no wider than the
  // terminal: a wider one may have been reflowed into more lines.
  int keep = 1;
  while (keep < r.lines && keep < r.rows && keep <= cursor_row &&
         r.reach[r.lines - 1 - keep] <= r.cols) {
    ++keep;
  }
  const int drop = r.lines - keep;
  for (int i = 0; i < keep; ++i) {
    r.shadow[i] = r.shadow[i + drop];
    // At another width the terminal may show more or less of a line than
    // before: each is drawn anew where it stands.
    r.known[i] = r.known[i + drop] && !new_width;
    r.reach[i] = r.reach[i + drop];
  }
  r.vtop += drop;
  r.floor = r.vtop;
  r.lines = keep;
  r.crow = keep - 1;
  out += '\r';
  r.ccol = 0;
}

}  // namespace platform
