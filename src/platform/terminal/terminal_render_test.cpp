#include "platform/terminal/terminal_render.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/terminal/terminal_fake.h"
#include "platform/terminal/terminal_glyphs.h"

namespace platform {
namespace {

using fake::Sgr;
using fake::Terminal;

struct Screen {
  std::array<std::uint8_t, kVideoBytes> cells;
  Screen() { clear(); }
  void clear() {
    for (std::size_t i = 0; i < cells.size(); i += 2) {
      cells[i] = 0x20;
      cells[i + 1] = 0x07;
    }
  }
  void put(int col, int row, const std::string& text, std::uint8_t attr = 0x07) {
    for (char c : text) {
      cells[(row * 80 + col) * 2] = static_cast<std::uint8_t>(c);
      cells[(row * 80 + col) * 2 + 1] = attr;
      ++col;
    }
  }
  // What the console does on a new line at the bottom of the full screen.
  void scroll(TermRenderer& r) {
    std::memmove(cells.data(), cells.data() + 160, kVideoBytes - 160);
    for (int c = 0; c < 80; ++c) put(c, 24, " ");
    render_scrolled(r);
  }
  Frame frame() const {
    Frame f;
    f.cells = cells.data();
    return f;
  }
};

int fake_color(int pc, ColorMode mode) {
  if (pc < 0) return -1;
  if (mode == ColorMode::kTrueColor) return fake::kRgb | static_cast<int>(vga_rgb(pc));
  return ansi_color(pc) + (pc & 8);
}

fake::Cell expected_cell(std::uint8_t ch, std::uint8_t attr, const RenderConfig& cfg, bool mono) {
  fake::Cell cell;
  cell.glyph.clear();
  append_glyph(cell.glyph, ch, cfg.utf8);
  Style s = style_of(attr, cfg.color, mono, cfg.blink);
  cell.sgr = Sgr{fake_color(s.fg, cfg.color),
                 fake_color(s.bg, cfg.color),
                 s.bold,
                 s.underline,
                 s.blink,
                 s.reverse};
  return cell;
}

// The terminal line of the region's first line, from where the cursor is.
int region_top(const Terminal& t, const TermRenderer& r) { return t.y - r.crow; }

// Every shown cell of the region is what the screen holds there.
void expect_shows(const Terminal& t, const TermRenderer& r, const Screen& s, bool mono = false) {
  ASSERT_TRUE(t.faults.empty()) << t.faults.front();
  int top = region_top(t, r);
  ASSERT_GE(top, 0);
  int width = std::min(80, t.cols);
  for (int line = 0; line < r.lines; ++line) {
    int row = r.vtop + line;
    for (int c = 0; c < width; ++c) {
      const std::uint8_t* cell = &s.cells[(row * 80 + c) * 2];
      fake::Cell want = expected_cell(cell[0], cell[1], r.cfg, mono);
      const fake::Cell& got = t.screen[top + line][c];
      ASSERT_EQ(got.glyph, want.glyph) << "row " << row << " col " << c;
      ASSERT_EQ(got.sgr, want.sgr) << "row " << row << " col " << c;
    }
  }
}

struct Rig {
  Terminal t;
  TermRenderer r;
  Rig(int cols, int rows, RenderConfig cfg = {}) : t(cols, rows) {
    render_init(r, cols, rows, cfg);
  }
  std::string draw(const Frame& f) {
    std::string out;
    render_frame(r, f, out);
    t.feed(out);
    return out;
  }
  void restore() {
    std::string out;
    render_restore(r, out);
    t.feed(out);
  }
};

TEST(TerminalRenderTest, ListingTakesOnlyItsLinesAndLeavesThePromptBelow) {
  Rig s(80, 30);
  s.t.print("$ modcat");
  s.t.feed("\r\n");
  Screen scr;
  EXPECT_EQ(s.draw(scr.frame()), "");  // nothing in use yet: nothing sent
  const char* names[] = {"[  1] Alpha", "[  2] Beta", "[  3] Gamma"};
  for (int i = 0; i < 3; ++i) {
    scr.put(0, i, names[i]);
    s.draw(scr.frame());
    expect_shows(s.t, s.r, scr);
  }
  EXPECT_EQ(s.r.lines, 3);
  s.restore();
  EXPECT_TRUE(s.t.faults.empty());
  EXPECT_EQ(s.t.text(0), "$ modcat");
  EXPECT_EQ(s.t.text(1), "[  1] Alpha");
  EXPECT_EQ(s.t.text(3), "[  3] Gamma");
  EXPECT_EQ(s.t.y, 4);
  EXPECT_EQ(s.t.x, 0);
  EXPECT_TRUE(s.t.autowrap);
  EXPECT_TRUE(s.t.cursor_visible);
  EXPECT_EQ(s.t.sgr, Sgr{});
  EXPECT_FALSE(s.r.clipped);
}

TEST(TerminalRenderTest, SendsOnlyWhatChanged) {
  Rig s(80, 25);
  Screen scr;
  scr.put(0, 0, "0123456789", 0x1E);
  std::string first = s.draw(scr.frame());
  // One run of one colour: one SGR for the run (and the reset before it).
  EXPECT_NE(first.find("0123456789"), std::string::npos);
  EXPECT_EQ(s.draw(scr.frame()), "");
  scr.put(5, 0, "X", 0x1E);
  std::string second = s.draw(scr.frame());
  EXPECT_NE(second.find('X'), std::string::npos);
  EXPECT_EQ(second.find('m'), std::string::npos) << "no SGR when the colour is already set";
  EXPECT_EQ(second, "\x1b[?25l\x1b[5CX\r\x1b[?25h");
  expect_shows(s.t, s.r, scr);
}

TEST(TerminalRenderTest, WholeScreenScrollKeepsLinesInScrollback) {
  Rig s(80, 25);
  Screen scr;
  for (int i = 0; i < 28; ++i) {
    if (i >= 25) scr.scroll(s.r);
    scr.put(0, std::min(i, 24), "line " + std::to_string(i));
    s.draw(scr.frame());
    expect_shows(s.t, s.r, scr);
  }
  ASSERT_EQ(s.t.scrollback.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Terminal::text_of(s.t.scrollback[i]), "line " + std::to_string(i));
  }
  EXPECT_EQ(s.t.text(0), "line 3");
  EXPECT_EQ(s.t.text(24), "line 27");
}

TEST(TerminalRenderTest, ScrollInATallTerminalMovesTheRegionDown) {
  Rig s(80, 40);
  Screen scr;
  for (int i = 0; i < 26; ++i) {
    if (i >= 25) scr.scroll(s.r);
    scr.put(0, std::min(i, 24), "line " + std::to_string(i));
    s.draw(scr.frame());
  }
  expect_shows(s.t, s.r, scr);
  EXPECT_EQ(s.t.text(0), "line 0");
  EXPECT_EQ(s.t.text(25), "line 25");
  EXPECT_TRUE(s.t.scrollback.empty());
}

TEST(TerminalRenderTest, ShortTerminalFollowsTheRowsThatChange) {
  Rig s(80, 6);
  Screen scr;
  scr.put(0, 0, "[  1] Alpha");
  s.draw(scr.frame());
  // A box low on the screen: the shown window moves down to it.
  for (int row = 8; row <= 12; ++row) scr.put(7, row, "#####", 0x4F);
  s.draw(scr.frame());
  expect_shows(s.t, s.r, scr);
  EXPECT_EQ(s.r.lines, 6);
  EXPECT_LE(s.r.vtop, 8);
  EXPECT_GE(s.r.vtop + 5, 12);
  EXPECT_FALSE(s.r.clipped) << "every change was shown";
  // A change above the window brings it back up.
  scr.put(0, 1, "[  2] Beta");
  s.draw(scr.frame());
  expect_shows(s.t, s.r, scr);
  EXPECT_LE(s.r.vtop, 1);
  // A change taller than the terminal cannot be shown whole.
  for (int row = 0; row < 25; ++row) scr.put(70, row, "!");
  s.draw(scr.frame());
  expect_shows(s.t, s.r, scr);
  EXPECT_TRUE(s.r.clipped);
  s.restore();
  EXPECT_TRUE(s.t.faults.empty());
  EXPECT_EQ(s.t.x, 0);
  EXPECT_EQ(s.t.y, 5) << "the prompt goes to the line below the region";
}

TEST(TerminalRenderTest, NarrowTerminalShowsTheLeftPartWithoutWrapping) {
  Rig s(60, 20);
  Screen scr;
  scr.put(0, 0, "short");
  s.draw(scr.frame());
  EXPECT_FALSE(s.r.clipped);
  std::string wide(80, '=');
  scr.put(0, 1, wide, 0x4E);
  s.draw(scr.frame());
  expect_shows(s.t, s.r, scr);
  EXPECT_TRUE(s.r.clipped);
  scr.put(59, 2, "+");  // the last column, then a change further left
  scr.put(0, 3, "x");
  s.draw(scr.frame());
  expect_shows(s.t, s.r, scr);
}

// The presenter holds kMaxFrameBytes for its frames from the start, so that
// drawing needs no heap later: the costliest frame there is stays inside,
// every cell a glyph of three bytes in colours of its own, after the whole
// screen scrolled away.
TEST(TerminalRenderTest, NoFrameOutgrowsItsStorage) {
  Rig s(200, 60, {ColorMode::kTrueColor, true});
  Screen scr;
  for (int i = 0; i < kScreenRows * kScreenCols; ++i) {
    scr.cells[i * 2] = 0xB0 + i % 3;  // shades: three bytes in UTF-8
    scr.cells[i * 2 + 1] = static_cast<std::uint8_t>(i % 2 ? 0xF1 : 0x8E);  // all attributes differ
  }
  s.draw(scr.frame());
  for (int n = 0; n < kScreenRows; ++n) render_scrolled(s.r);
  for (int i = 0; i < kScreenRows * kScreenCols; ++i) {
    scr.cells[i * 2 + 1] = static_cast<std::uint8_t>(i % 2 ? 0x8E : 0xF1);
  }
  std::string out;
  render_frame(s.r, scr.frame(), out);
  EXPECT_GT(out.size(), 60000u) << "a frame as costly as it gets";
  EXPECT_LT(out.size(), kMaxFrameBytes);
}

// Between frames the cursor stands visible at the start of the region's last
// line, so that a run killed outright leaves it so; during a frame it is
// hidden, or the frame is one synchronized update. Autowrap is never touched,
// however many frames come (each in the last column of the terminal too).
TEST(TerminalRenderTest, CursorHiddenOnlyWhileAFrameDrawsAndAutowrapLeftAlone) {
  const struct {
    int cols;
    bool synchronized;
    const char *begin, *end;
  } cases[] = {
      {80, false, "\x1b[?25l", "\x1b[?25h"},
      {60, false, "\x1b[?25l", "\x1b[?25h"},
      {80, true, "\x1b[?2026h", "\x1b[?2026l"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + (c.synchronized ? " synchronized" : ""));
    Rig s(c.cols, 25);
    s.r.synchronized = c.synchronized;
    Screen scr;
    std::string sent;
    for (int row = 0; row < 30; ++row) {
      if (row >= 25) scr.scroll(s.r);
      scr.put(0, std::min(row, 24), std::string(80, static_cast<char>('a' + row % 26)), 0x1E);
      std::string frame = s.draw(scr.frame());
      ASSERT_EQ(frame.rfind(c.begin, 0), 0u) << "frame " << row;
      ASSERT_EQ(frame.substr(frame.size() - std::strlen(c.end)), c.end) << "frame " << row;
      EXPECT_TRUE(s.t.cursor_visible);
      EXPECT_FALSE(s.t.sync_on);
      EXPECT_EQ(s.t.x, 0);
      EXPECT_EQ(s.t.y, region_top(s.t, s.r) + s.r.lines - 1);
      sent += frame;
    }
    expect_shows(s.t, s.r, scr);
    s.restore();
    EXPECT_TRUE(s.t.faults.empty()) << s.t.faults.front();
    EXPECT_EQ(sent.find("\x1b[?7"), std::string::npos);
    EXPECT_EQ(sent.find(c.synchronized ? "\x1b[?25" : "\x1b[?2026"), std::string::npos);
    EXPECT_TRUE(s.t.autowrap);
    EXPECT_TRUE(s.t.cursor_visible);
  }
}

TEST(TerminalRenderTest, PartialLineStaysAndTheRegionStartsBelowIt) {
  Rig s(80, 25);
  s.t.print("abc");
  s.r.start_below = true;
  Screen scr;
  scr.put(0, 0, "[  1] Alpha");
  s.draw(scr.frame());
  expect_shows(s.t, s.r, scr);
  EXPECT_EQ(s.t.text(0), "abc");
  EXPECT_EQ(s.t.text(1), "[  1] Alpha");
}

// A listing as the console prints it: each line at the cursor's row, then a
// new line that scrolls the whole screen once the cursor is on the last row.
struct Listing {
  Screen scr;
  int row = 0;
  int count = 0;
  static std::string line(int n) {
    return "[" + std::to_string(n) + "] Module number " + std::to_string(n);
  }
  void next(TermRenderer& r) {
    ++count;
    scr.put(0, row, line(count));
    if (row == 24) {
      scr.scroll(r);
    } else {
      ++row;
    }
  }
};

// The terminal's lines with text, scrollback first.
std::vector<std::string> history(const Terminal& t) {
  std::vector<std::string> lines;
  for (const auto& line : t.scrollback) lines.push_back(Terminal::text_of(line));
  for (int y = 0; y < t.rows; ++y) lines.push_back(t.text(y));
  std::erase(lines, std::string());
  return lines;
}

// Size changes in the middle of a long listing, on terminals that reflow and
// ones that cut, with the cursor's line reported or not: no line reaches the
// terminal twice, none is lost, and what the region holds is the screen.
TEST(TerminalRenderTest, ResizeRepeatsNothingAndLosesNothing) {
  const struct {
    bool reflow, report;
    std::vector<std::pair<int, int>> sizes;
  } cases[] = {
      {true, true, {{60, 25}, {80, 25}, {80, 18}, {80, 30}, {50, 12}, {100, 40}}},
      {false, true, {{60, 25}, {80, 25}, {80, 18}, {80, 30}, {50, 12}, {100, 40}}},
      {true, false, {{60, 25}, {80, 18}, {100, 40}}},
      {false, true, {{20, 25}, {10, 5}, {80, 25}}},  // narrower than the lines
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.reflow ? "reflow" : "cut") + (c.report ? ", reported" : ""));
    Rig s(80, 25);
    s.t.print("$ modcat");
    s.t.feed("\r\n");
    Listing list;
    for (const auto& [cols, rows] : c.sizes) {
      for (int i = 0; i < 30; ++i) {
        list.next(s.r);
        s.draw(list.scr.frame());
      }
      s.t.resize(cols, rows, c.reflow);
      std::string out;
      render_resize(s.r, cols, rows, c.report ? s.t.y : -1, out);
      s.t.feed(out);
      for (int i = 0; i < 3; ++i) {
        list.next(s.r);
        s.draw(list.scr.frame());
        expect_shows(s.t, s.r, list.scr);
        if (HasFatalFailure()) return;
      }
    }
    s.restore();
    std::vector<std::string> want = {"$ modcat"};
    for (int n = 1; n <= list.count; ++n) want.push_back(Listing::line(n).substr(0, 10));
    std::vector<std::string> got = history(s.t);
    for (auto& line : got) line = line.substr(0, 10);
    EXPECT_EQ(got, want);
  }
}

// After a size change the region keeps the lines that are still where they
// were, so that a change to them (the crash box) is drawn in place.
TEST(TerminalRenderTest, ResizeKeepsTheLinesStillOnTheScreen) {
  const struct {
    int cols, rows;
    bool report;
    int kept;
  } cases[] = {
      {100, 30, true, 24},  // larger: all of it
      {80, 20, true, 20},   // shorter: the lines that went to the scrollback are history
      {60, 25, true, 24},   // narrower, but every line fits
      {80, 30, false, 1},   // the terminal did not say where its cursor is
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
    Rig s(80, 25);
    Listing list;
    for (int i = 0; i < 40; ++i) {
      list.next(s.r);
      s.draw(list.scr.frame());
    }
    s.t.resize(c.cols, c.rows, true);
    std::string out;
    render_resize(s.r, c.cols, c.rows, c.report ? s.t.y : -1, out);
    s.t.feed(out);
    EXPECT_EQ(s.r.lines, c.kept);
    const std::size_t scrollback = s.t.scrollback.size();
    for (int row = 8; row <= 16; ++row) list.scr.put(7, row, std::string(40, '#'), 0x4E);
    s.draw(list.scr.frame());
    expect_shows(s.t, s.r, list.scr);
    EXPECT_EQ(s.t.scrollback.size(), scrollback) << "drawn in place";
    EXPECT_EQ(s.r.clipped, c.kept < 17) << "the box is shown if the region still holds it";
  }
}

// Suspended and resumed twice while listing: what was drawn stays as it was
// above the shell's lines, and the listing goes on below them with only the
// lines that are new.
TEST(TerminalRenderTest, ResumeRepeatsNothing) {
  for (int rows : {25, 40, 10}) {
    SCOPED_TRACE(rows);
    Rig s(80, rows);
    Listing list;
    std::vector<std::string> want;
    for (int stop = 0; stop < 3; ++stop) {
      for (int i = 0; i < (stop == 1 ? 3 : 30); ++i) {
        list.next(s.r);
        want.push_back(Listing::line(list.count));
        s.draw(list.scr.frame());
        expect_shows(s.t, s.r, list.scr);
        if (HasFatalFailure()) return;
      }
      if (stop == 2) break;
      s.restore();
      for (const char* said : {"[1]+  Stopped", "$ fg"}) {
        s.t.print(said);
        s.t.feed("\r\n");
        want.push_back(said);
      }
      render_restart(s.r);
      EXPECT_EQ(s.draw(list.scr.frame()), "") << "nothing changed, nothing drawn";
    }
    s.restore();
    EXPECT_EQ(history(s.t), want);
    EXPECT_FALSE(s.r.clipped);
  }
}

TEST(TerminalRenderTest, MonochromeAdapterAttributes) {
  Rig s(80, 25);
  Screen scr;
  scr.put(0, 0, "u", 0x01);
  scr.put(1, 0, "r", 0x70);
  scr.put(2, 0, "b", 0x0F);
  Frame f = scr.frame();
  f.mono = true;
  s.draw(f);
  expect_shows(s.t, s.r, scr, true);
  EXPECT_TRUE(s.t.screen[0][0].sgr.underline);
  EXPECT_TRUE(s.t.screen[0][1].sgr.reverse);
  EXPECT_TRUE(s.t.screen[0][2].sgr.bold);
}

// Many frames of random changes and scrolls in terminals of several sizes
// and modes: after every frame the terminal shows exactly the screen, and
// nothing it receives is a fault.
TEST(TerminalRenderTest, RandomFramesAlwaysMatchTheScreen) {
  const struct {
    int cols, rows;
    RenderConfig cfg;
  } cases[] = {
      {80, 25, {ColorMode::kIndexed16, true}},  {100, 40, {ColorMode::kTrueColor, true}},
      {60, 20, {ColorMode::kNone, true}},       {40, 10, {ColorMode::kIndexed16, false}},
      {80, 24, {ColorMode::kTrueColor, false}},
  };
  std::mt19937 rng(5);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
    Rig s(c.cols, c.rows, c.cfg);
    s.t.print("$ modcat");
    s.t.feed("\r\n");
    Screen scr;
    for (int frame = 0; frame < 300; ++frame) {
      int edits = static_cast<int>(rng() % 40);
      for (int e = 0; e < edits; ++e) {
        int row = static_cast<int>(rng() % 25), col = static_cast<int>(rng() % 80);
        std::uint8_t ch = static_cast<std::uint8_t>(rng() % 256);
        std::uint8_t attr = rng() % 3 == 0 ? 0x07 : static_cast<std::uint8_t>(rng() % 256);
        scr.cells[(row * 80 + col) * 2] = ch;
        scr.cells[(row * 80 + col) * 2 + 1] = attr;
      }
      if (rng() % 10 == 0) scr.scroll(s.r);
      s.draw(scr.frame());
      expect_shows(s.t, s.r, scr);
      if (HasFatalFailure()) return;
    }
    s.restore();
    EXPECT_TRUE(s.t.faults.empty());
    EXPECT_EQ(s.t.x, 0);
    EXPECT_EQ(s.t.sgr, Sgr{});
  }
}

}  // namespace
}  // namespace platform
