// The in-memory terminal of the presenter's tests.
#include "platform/terminal/terminal_fake.h"

#include <algorithm>
#include <cstdlib>

#include "platform/pc/video.h"

namespace platform::fake {

// Both sizes must be at least 1, since put writes to the cursor's cell without a check.
Terminal::Terminal(int c, int r) : cols(c), rows(r), screen(r, Line(c)) {}

Line Terminal::blank_line() const {
  Line line(cols);
  // Cleared cells take the current background, as on terminals with
  // background colour erase.
  for (Cell& cell : line) cell.sgr = sgr;
  return line;
}

// Moves down only and leaves the column alone, so a new line at the left edge needs '\r' as well.
// Only on the bottom row does the top line go to the scrollback.
void Terminal::line_feed() {
  wrap_pending = false;
  if (y + 1 < rows) {
    ++y;
    return;
  }
  scrollback.push_back(screen.front());
  screen.erase(screen.begin());
  screen.push_back(blank_line());
}

// The wrap is deferred: the glyph in the last column leaves the cursor there and sets
// wrap_pending, and only the next glyph is a fault. With 3 columns "abc" is fine and the 'd' of
// "abcd" wraps.
void Terminal::put(const std::string& glyph) {
  if (wrap_pending) {
    if (autowrap) {
      faults.push_back("a line wrapped");
      x = 0;
      line_feed();
    } else {
      faults.push_back("text written past the last column");
    }
    wrap_pending = false;
  }
  screen[y][x] = Cell{glyph, sgr, true};
  if (x + 1 < cols) {
    ++x;
  } else {
    wrap_pending = true;
  }
}

// Goes past feed, so a control byte in s would become a glyph rather than act.
void Terminal::print(const std::string& s) {
  for (char c : s) put(std::string(1, c));
}

void Terminal::apply_sgr(const std::vector<int>& p) {
  for (std::size_t i = 0; i < p.size(); ++i) {
    int v = p[i];
    if (v == 0) {
      sgr = Sgr{};
    } else if (v == 1) {
      sgr.bold = true;
    } else if (v == 22) {
      sgr.bold = false;
    } else if (v == 4) {
      sgr.underline = true;
    } else if (v == 24) {
      sgr.underline = false;
    } else if (v == 5) {
      sgr.blink = true;
    } else if (v == 25) {
      sgr.blink = false;
    } else if (v == 7) {
      sgr.reverse = true;
    } else if (v == 27) {
      sgr.reverse = false;
    } else if (v >= 30 && v <= 37) {
      sgr.fg = v - 30;
    } else if (v >= 90 && v <= 97) {
      sgr.fg = v - 90 + 8;
    } else if (v == 39) {
      sgr.fg = -1;
    } else if (v >= 40 && v <= 47) {
      sgr.bg = v - 40;
    } else if (v >= 100 && v <= 107) {
      sgr.bg = v - 100 + 8;
    } else if (v == 49) {
      sgr.bg = -1;
    } else if ((v == 38 || v == 48) && i + 4 < p.size() && p[i + 1] == 2) {
      // 38;2;255;0;16 gives kRgb | 0xFF0010. The kRgb bit keeps a true-colour black apart from
      // indexed colour 0.
      int rgb = kRgb | p[i + 2] << 16 | p[i + 3] << 8 | p[i + 4];
      (v == 38 ? sgr.fg : sgr.bg) = rgb;
      i += 4;
    } else {
      faults.push_back("unknown SGR " + std::to_string(v));
    }
  }
}

void Terminal::sequence(const std::string& seq) {
  // seq is everything after ESC.
  if (seq.size() < 2 || seq[0] != '[') {
    faults.push_back("unknown escape ESC " + seq);
    return;
  }
  char final = seq.back();
  std::string body = seq.substr(1, seq.size() - 2);
  if ((body == "?25" || body == "?7" || body == "?2026") && (final == 'h' || final == 'l')) {
    (body == "?25" ? cursor_visible : body == "?7" ? autowrap : sync_on) = final == 'h';
    return;
  }
  if (body == "?2026$" && final == 'p') {
    // Without has_sync the question gets no answer and is no fault either.
    if (has_sync) answers += sync_on ? "\x1b[?2026;1$y" : "\x1b[?2026;2$y";
    return;
  }
  if (body == "6" && final == 'n') {
    // Reports count from 1: x 0 and y 2 answer as ESC [ 3 ; 1 R.
    answers += "\x1b[" + std::to_string(y + 1) + ";" + std::to_string(x + 1) + "R";
    return;
  }
  std::vector<int> params;
  std::string num;
  // The added ';' closes the last number, and an empty body gives a single 0, so params[0] exists
  // below.
  for (char c : body + ";") {
    if (c == ';') {
      params.push_back(num.empty() ? 0 : std::atoi(num.c_str()));
      num.clear();
    } else if (c >= '0' && c <= '9') {
      num += c;
    } else {
      faults.push_back("unknown sequence ESC " + seq);
      return;
    }
  }
  // A missing or zero count moves by one; 'm' and 'K' read the raw parameters, where 0 has its own
  // meaning.
  int n = std::max(params[0], 1);
  switch (final) {
    case 'm':
      apply_sgr(params);
      return;
    case 'A':
      y = std::max(y - n, 0);
      break;
    case 'B':
      y = std::min(y + n, rows - 1);
      break;
    case 'C':
      x = std::min(x + n, cols - 1);
      break;
    case 'D':
      x = std::max(x - n, 0);
      break;
    case 'K':
      if (params[0] != 0) faults.push_back("erase other than to the end of the line");
      // As in tmux, cleared cells count towards the line's width where it
      // had cells already, or when they take a colour.
      for (int i = x; i < cols; ++i) {
        screen[y][i] = Cell{" ", sgr, screen[y][i].written || !(sgr == Sgr{})};
      }
      break;
    default:
      faults.push_back("unknown sequence ESC " + seq);
      return;
  }
  // Motion and erasing cancel a deferred wrap; a colour change returned earlier and keeps it.
  wrap_pending = false;
}

// An unfinished sequence or character stays in pending_ between calls, so the bytes may be cut
// anywhere.
void Terminal::feed(const std::string& bytes) {
  for (unsigned char b : bytes) {
    if (!pending_.empty()) {
      pending_ += static_cast<char>(b);
      if (pending_[0] == '\x1b') {
        // '[' itself lies in the range of final bytes; the size check keeps it from ending the
        // sequence.
        bool done = pending_.size() >= 3 && b >= 0x40 && b <= 0x7E;
        // Any other byte after ESC ends it at once, and sequence records the fault.
        if (pending_.size() == 2 && b != '[') done = true;
        if (done) {
          std::string seq = pending_.substr(1);
          pending_.clear();
          sequence(seq);
        }
        continue;
      }
      unsigned char lead = static_cast<unsigned char>(pending_[0]);
      std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      // The offending byte is dropped with the unfinished character, not read afresh.
      if ((b & 0xC0) != 0x80) {
        faults.push_back("broken UTF-8");
        pending_.clear();
        continue;
      }
      if (pending_.size() == need) {
        std::string glyph;
        std::swap(glyph, pending_);
        put(glyph);
      }
      continue;
    }
    if (b == 0x1B) {
      pending_ = "\x1b";
    } else if (b == '\r') {
      x = 0;
      wrap_pending = false;
    } else if (b == '\n') {
      line_feed();
    } else if (b == 0x07) {
      ++bells;
    } else if (b < 0x20 || b == 0x7F) {
      faults.push_back("control byte " + std::to_string(b));
    } else if (b >= 0x80) {
      // 0x80-0xBF only continue a character, 0xC0 and 0xC1 would be overlong forms, and bytes
      // above 0xF4 lie beyond Unicode.
      if (b < 0xC2 || b > 0xF4) {
        faults.push_back("broken UTF-8");
      } else {
        pending_ = std::string(1, static_cast<char>(b));
      }
    } else {
      put(std::string(1, static_cast<char>(b)));
    }
  }
}

void Terminal::resize(int new_cols, int new_rows, bool reflow) {
  std::vector<Line> all = scrollback;
  all.insert(all.end(), screen.begin(), screen.end());
  // The cursor's line as an index into scrollback and screen joined, so it can be followed while
  // lines are split.
  std::size_t at = scrollback.size() + static_cast<std::size_t>(y);
  while (all.size() > at + 1 && text_of(all.back()).empty()) all.pop_back();
  std::vector<Line> out;
  std::size_t cursor = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Line& line = all[i];
    if (i == at) cursor = out.size();
    std::size_t width = line.size();
    // What a line's width counts: every cell written, cleared ones too.
    while (reflow && width > 0 && line[width - 1].glyph == " " && line[width - 1].sgr == Sgr{} &&
           !line[width - 1].written) {
      --width;
    }
    const auto n = static_cast<std::size_t>(new_cols);
    std::size_t from = 0;
    // Runs at least once, so an empty line stays a line. With reflow a width of 25 at 10 columns
    // gives three pieces, from 0, 10 and 20; without it only the first is kept.
    do {
      Line piece(line.begin() + static_cast<long>(from),
                 line.begin() + static_cast<long>(std::min(line.size(), from + n)));
      piece.resize(n);
      out.push_back(piece);
      from += n;
    } while (reflow && from < width);
  }
  cols = new_cols;
  rows = new_rows;
  while (out.size() < static_cast<std::size_t>(rows)) out.push_back(Line(cols));
  const std::size_t top = std::min(out.size() - static_cast<std::size_t>(rows), cursor);
  scrollback.assign(out.begin(), out.begin() + static_cast<long>(top));
  screen.assign(out.begin() + static_cast<long>(top),
                out.begin() + static_cast<long>(top) + static_cast<long>(rows));
  y = static_cast<int>(cursor - top);
  x = std::min(x, cols - 1);
  wrap_pending = false;
}

// Trailing blanks go whatever their colour, so a test of coloured blanks must look at the cells.
std::string Terminal::text_of(const Line& line) {
  std::string s;
  for (const Cell& c : line) s += c.glyph;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string Terminal::text(int row) const { return text_of(screen[row]); }

// Fills video memory, not the fake terminal: two bytes a cell, character then attribute. Nothing
// stops at the right edge; longer text runs on into the next row.
void put(int col, int row, const std::string& text, std::uint8_t attr) {
  std::uint8_t* cells = color_memory();
  for (char c : text) {
    cells[(row * kScreenCols + col) * 2] = static_cast<std::uint8_t>(c);
    cells[(row * kScreenCols + col) * 2 + 1] = attr;
    ++col;
  }
}

}  // namespace platform::fake
