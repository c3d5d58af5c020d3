#include "platform/terminal/terminal_render.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>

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
  Style s = style_of(attr, cfg.color, mono);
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
  EXPECT_LT(second.size(), 10u);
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

// The terminal's modes are touched once each way: the cursor hidden when the
// region opens and shown when it is given back, and autowrap never, however
// many frames come between (each in the last column of the terminal too).
TEST(TerminalRenderTest, ModesSetOnceAndAutowrapLeftAlone) {
  for (int cols : {80, 60}) {
    Rig s(cols, 25);
    Screen scr;
    std::string sent;
    for (int row = 0; row < 30; ++row) {
      if (row >= 25) scr.scroll(s.r);
      scr.put(0, std::min(row, 24), std::string(80, static_cast<char>('a' + row % 26)), 0x1E);
      sent += s.draw(scr.frame());
      ASSERT_FALSE(s.t.cursor_visible) << "frame " << row;
    }
    expect_shows(s.t, s.r, scr);
    std::string out;
    render_restore(s.r, out);
    s.t.feed(out);
    sent += out;
    EXPECT_TRUE(s.t.faults.empty()) << s.t.faults.front();
    EXPECT_EQ(sent.find("\x1b[?7"), std::string::npos) << cols;
    EXPECT_EQ(sent.find("\x1b[?25l"), sent.rfind("\x1b[?25l")) << cols;
    EXPECT_EQ(sent.find("\x1b[?25h"), sent.size() - out.size() + out.find("\x1b[?25h")) << cols;
    EXPECT_EQ(sent.find("\x1b[?25h"), sent.rfind("\x1b[?25h")) << cols;
    EXPECT_TRUE(s.t.autowrap);
    EXPECT_TRUE(s.t.cursor_visible);
  }
}

TEST(TerminalRenderTest, RestartAfterSuspendDrawsEverythingAgainBelow) {
  Rig s(80, 25);
  Screen scr;
  scr.put(0, 0, "[  1] Alpha");
  scr.put(0, 1, "[  2] Beta", 0x1F);
  s.draw(scr.frame());
  s.restore();
  s.t.print("[1]+  Stopped");
  s.t.feed("\r\n");
  s.t.print("$ fg");
  s.t.feed("\r\n");
  render_restart(s.r);
  s.draw(scr.frame());
  expect_shows(s.t, s.r, scr);
  EXPECT_EQ(region_top(s.t, s.r), 4);
  EXPECT_EQ(s.t.text(2), "[1]+  Stopped");
}

TEST(TerminalRenderTest, ResizeGivesTheTerminalBackAndStartsAnew) {
  Rig s(80, 25);
  Screen scr;
  scr.put(0, 0, "[  1] Alpha");
  s.draw(scr.frame());
  std::string out;
  render_resize(s.r, 80, 25, out);
  s.t.feed(out);
  s.draw(scr.frame());
  expect_shows(s.t, s.r, scr);
  EXPECT_EQ(region_top(s.t, s.r), 1);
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
