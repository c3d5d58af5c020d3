#include "console/screen.h"

#include <algorithm>
#include <cstring>

#include "platform/pc/display.h"
#include "platform/pc/video.h"

namespace console {

namespace {

constexpr int kCols = platform::kScreenCols;
constexpr int kRows = platform::kScreenRows;

struct ScreenModule {
  ConsoleState cs;
  int colordisplay = 1;
  ConPos pos;             // the position while a call is in progress
  bool to_video = false;  // the call in progress writes the video memory
};

ScreenModule g;

std::uint8_t* segment_memory(std::uint16_t seg) {
  return seg == 0xB000 ? platform::mono_memory() : platform::color_memory();
}

ConPos read_pos() {
  if (g.cs.tracking == 0) return g.cs.swpos;
  ConPos p;
  platform::get_cursor(&p.col, &p.row);
  return p;
}

void write_pos(ConPos p) {
  if (g.cs.tracking == 0) {
    g.cs.swpos = p;
  } else {
    platform::set_cursor(p.col, p.row);
  }
}

void choose_buffer() {
  std::uint8_t* video = videoseg();
  g.cs.outbase = g.cs.vscreen != nullptr ? g.cs.vscreen : video;
  g.to_video = g.cs.outbase == video;
}

// The cell at (col, row) of the current buffer, or null outside its 80x25.
std::uint8_t* cell_at(int col, int row) {
  if (col < 0 || col >= kCols || row < 0 || row >= kRows) return nullptr;
  return g.cs.outbase + (row * kCols + col) * 2;
}

bool put_cell(int col, int row, std::uint8_t ch) {
  std::uint8_t* cell = cell_at(col, row);
  if (cell == nullptr) return false;
  cell[0] = ch;
  cell[1] = g.cs.attr;
  return true;
}

// A rectangle of the window cut to the buffer's cells; empty when nothing of
// it lies on the buffer or its edges are crossed.
struct Span {
  int left, top, right, bottom;
  bool empty() const { return left > right || top > bottom; }
};

Span window_span() {
  return Span{g.cs.winleft, g.cs.wintop, std::min<int>(g.cs.winright, kCols - 1),
              std::min<int>(g.cs.winbottom, kRows - 1)};
}

// Blanks the cells left..right of the row that lie on the buffer.
void blank_run(int row, int left, int right) {
  left = std::max(left, 0);
  right = std::min(right, kCols - 1);
  std::uint8_t* cell = cell_at(left, row);
  if (cell == nullptr) return;
  for (int c = left; c <= right; ++c, cell += 2) {
    cell[0] = ' ';
    cell[1] = g.cs.attr;
  }
}

void scroll_window() {
  const Span s = window_span();
  if (s.empty()) return;
  const std::size_t bytes = static_cast<std::size_t>(s.right - s.left + 1) * 2;
  if (s.left == 0 && s.right == kCols - 1) {
    // Rows of the whole width lie end to end: one move takes them all up
    // (each line of output scrolls the screen once).
    std::memmove(cell_at(0, s.top), cell_at(0, s.top + 1),
                 bytes * static_cast<std::size_t>(s.bottom - s.top));
  } else {
    for (int r = s.top; r < s.bottom; ++r) {
      std::memmove(cell_at(s.left, r), cell_at(s.left, r + 1), bytes);
    }
  }
  blank_run(s.bottom, s.left, s.right);
  if (g.to_video) platform::display_scrolled(s.left, s.top, s.right, s.bottom);
}

void form_feed() {
  const Span s = window_span();
  if (!s.empty()) {
    for (int r = s.top; r <= s.bottom; ++r) blank_run(r, s.left, s.right);
  }
  g.pos = ConPos{g.cs.winleft, g.cs.wintop};
}

void backspace() {
  if (g.pos.col == g.cs.winleft) {
    if (g.pos.row == g.cs.wintop) return;
    g.pos.col = g.cs.winright;
    --g.pos.row;
  } else {
    --g.pos.col;
  }
  put_cell(g.pos.col, g.pos.row, ' ');
}

}  // namespace

void begin_output() {
  choose_buffer();
  g.pos = read_pos();
}

void end_output() {
  write_pos(g.pos);
  platform::display_print_done();
}

void newline() {
  g.pos.col = g.cs.winleft;
  if (g.pos.row < g.cs.winbottom) {
    ++g.pos.row;
    return;
  }
  g.pos.row = g.cs.winbottom;
  if (g.cs.winscroll != 0) scroll_window();
}

void beep() {
  if (g.cs.beepdivisor == 0) return;
  platform::display_bell(g.cs.beepdivisor);
}

void conputraw(std::uint8_t c) {
  if (put_cell(g.pos.col, g.pos.row, c) && g.to_video) platform::display_glyph(c);
  if (g.pos.col == g.cs.winright) {
    newline();
  } else {
    ++g.pos.col;
  }
}

void conputc(std::uint8_t c) {
  // chardelay paced printing with a count of idle loop passes, which measures
  // no time on this machine; the count is kept for setdelay and costs nothing.
  switch (c) {
    case '\n':
      if (g.to_video) platform::display_newline();
      newline();
      return;
    case '\a':
      beep();
      return;
    case '\r':
      g.pos.col = g.cs.winleft;
      return;
    case '\f':
      form_feed();
      return;
    case '\b':
      backspace();
      return;
    default:
      conputraw(c);
  }
}

void locate(int col, int row) {
  g.cs.prevpos = read_pos();
  write_pos(ConPos{static_cast<std::uint8_t>(col), static_cast<std::uint8_t>(row)});
}

void restorepos() { write_pos(g.cs.prevpos); }

int curcol() { return read_pos().col; }

int currow() { return read_pos().row; }

void setwindow(std::uint8_t* buffer, int left, int top, int right, int bottom, int scroll) {
  ConsoleState& cs = g.cs;
  cs.savedvscreen = cs.vscreen;
  cs.savedwin = ConWindow{cs.winleft, cs.wintop, cs.winright, cs.winbottom, cs.winscroll};
  cs.vscreen = buffer;
  cs.winleft = static_cast<std::uint8_t>(left);
  cs.wintop = static_cast<std::uint8_t>(top);
  cs.winright = static_cast<std::uint8_t>(right);
  cs.winbottom = static_cast<std::uint8_t>(bottom);
  cs.winscroll = static_cast<std::uint8_t>(scroll);
}

void restorewindow() {
  ConsoleState& cs = g.cs;
  cs.vscreen = cs.savedvscreen;
  cs.winleft = cs.savedwin.left;
  cs.wintop = cs.savedwin.top;
  cs.winright = cs.savedwin.right;
  cs.winbottom = cs.savedwin.bottom;
  cs.winscroll = cs.savedwin.scroll;
}

void cursortrack(int mode) {
  const auto m = static_cast<std::uint8_t>(mode);
  if (m == g.cs.tracking) return;
  if (m == 0) {
    ConPos p;
    platform::get_cursor(&p.col, &p.row);
    g.cs.swpos = p;
    g.cs.swposatoff = p;
    g.cs.tracking = 0;
    return;
  }
  g.cs.tracking = m;
  // Only output made while tracking was off moves the hardware cursor now.
  if (!(g.cs.swpos == g.cs.swposatoff)) platform::set_cursor(g.cs.swpos.col, g.cs.swpos.row);
}

int mapattr(int attribute) {
  if (g.colordisplay != 0) return attribute;
  if ((attribute & 0x70) == 0x70) return 0x70;
  return (attribute & 0x88) | 0x07;
}

void setcolor(int attribute) { g.cs.attr = static_cast<std::uint8_t>(mapattr(attribute)); }

void setattr(int attribute) { g.cs.attr = static_cast<std::uint8_t>(attribute); }

void cleareol() {
  choose_buffer();
  const ConPos p = read_pos();
  const int right = std::min<int>(g.cs.winright, kCols - 1);
  blank_run(p.row, p.col, right);
  platform::display_flush();
}

void setdelay(int count) { g.cs.chardelay = static_cast<std::uint16_t>(count); }

void setbeep(int divisor) { g.cs.beepdivisor = static_cast<std::uint16_t>(divisor); }

std::uint8_t* videoseg() {
  if (g.cs.viddetected == 0) {
    g.cs.vidseg = platform::get_video_mode() == 7 ? g.cs.monoseg : g.cs.colorseg;
    g.cs.viddetected = 1;
  }
  return segment_memory(g.cs.vidseg);
}

std::uint8_t* otherseg() {
  return segment_memory(platform::get_video_mode() == 7 ? g.cs.colorseg : g.cs.monoseg);
}

const ConsoleState& console_state() { return g.cs; }

void set_color_display(int on) { g.colordisplay = on; }

void reset_screen() { g = ScreenModule{}; }

}  // namespace console

static_assert(console::kConsoleBufferBytes == static_cast<int>(platform::kVideoBytes));
