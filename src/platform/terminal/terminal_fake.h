// An in-memory terminal for the tests of the terminal presenter: a screen of
// cells with their SGR colours, a cursor, a scrollback, and the few controls
// and escape sequences the presenter may send, answering its questions (the
// cursor position; synchronized output only when it is to have that). Anything else it receives (a
// control byte, an unknown sequence, a line that would wrap, broken UTF-8) is
// recorded as a fault, so a test can insist there is none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::fake {

// A colour as the terminal holds it: -1 default, 0-15 an indexed colour (ANSI
// numbering), or kRgb | 0xRRGGBB.
constexpr int kRgb = 1 << 24;

struct Sgr {
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool underline = false;
  bool blink = false;
  bool reverse = false;
  friend bool operator==(const Sgr&, const Sgr&) = default;
};

struct Cell {
  std::string glyph = " ";  // one character, UTF-8
  Sgr sgr;
  bool written = false;  // written or cleared since its line came
};

using Line = std::vector<Cell>;

struct Terminal {
  int cols;
  int rows;
  std::vector<Line> screen;
  std::vector<Line> scrollback;
  int x = 0;
  int y = 0;
  Sgr sgr;
  bool autowrap = true;
  bool cursor_visible = true;
  bool wrap_pending = false;
  bool has_sync = false;  // answers that it has synchronized output
  bool sync_on = false;   // inside a synchronized update
  std::string answers;    // what it has answered, not yet read
  int bells = 0;
  std::vector<std::string> faults;

  Terminal(int cols, int rows);

  // Interprets the bytes as the terminal would.
  void feed(const std::string& bytes);

  // The glyphs of screen line `y`, trailing blanks dropped.
  std::string text(int y) const;
  // The same for a line of the scrollback.
  static std::string text_of(const Line& line);
  // Writes `s` (ASCII) at the cursor as if the shell had printed it.
  void print(const std::string& s);

  // Takes a new size as terminals with a scrollback do: blank lines below
  // the cursor go first, lines leave the top for the scrollback when the
  // screen gets shorter and come back from it when it gets taller, and the
  // cursor keeps its line. With `reflow`, a line wider than a new, narrower
  // screen is split into as many lines as it needs (its cleared cells
  // count, as they do in tmux); without, it is cut at the new width.
  void resize(int cols, int rows, bool reflow);

 private:
  std::string pending_;  // an escape sequence or UTF-8 character not yet complete
  void put(const std::string& glyph);
  void line_feed();
  void sequence(const std::string& seq);
  void apply_sgr(const std::vector<int>& params);
  Line blank_line() const;
};

// Writes text (CP437 bytes) into the colour video memory from (col, row) in
// one attribute, as the console would, for the presenter to draw.
void put(int col, int row, const std::string& text, std::uint8_t attr);

}  // namespace platform::fake
