// The terminal frame renderer on arbitrary screens: cells and attributes,
// whole-screen scrolls, terminal sizes, colour modes, the monochrome
// adapter, suspends and resizes, in any order.
//
// Oracles: the bytes reach a model terminal (platform/terminal/terminal_fake.h)
// without a stray control byte, an unknown sequence, a wrapping line or broken
// UTF-8, and no frame is longer than the room held for it; after every frame
// each cell of the region shows the screen's character and the style of its
// attribute, inside the terminal even after it changed size (reflowing its
// lines or cutting them), and the cursor is visible at the start of the
// region's last line; giving the terminal back leaves its cursor at the start
// of a line, visible, with autowrap as it was and the attributes reset.
//
// Input: a byte of set-up (colour mode in bits 0-1, UTF-8 in bit 2, the
// monochrome adapter in bit 3, blinking off in bit 4, synchronized output in
// bit 5), the terminal's columns and rows, then operations: 0-4 an edit (row,
// column, character, attribute), 5 a scroll, 6 a frame, 7 a suspend, a size
// change (columns, rows, and whether the terminal reflows and tells where its
// cursor went) or the other adapter.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "host.h"
#include "platform/pc/video.h"
#include "platform/terminal/terminal_fake.h"
#include "platform/terminal/terminal_glyphs.h"
#include "platform/terminal/terminal_render.h"
#include "platform/terminal/terminal_style.h"

namespace {

using platform::ColorMode;
using platform::fake::Terminal;

int model_color(int pc, ColorMode mode) {
  if (pc < 0) return -1;
  if (mode == ColorMode::kTrueColor) {
    return platform::fake::kRgb | static_cast<int>(platform::vga_rgb(pc));
  }
  return platform::ansi_color(pc) + (pc & 8);
}

struct Run {
  Terminal term;
  platform::TermRenderer r;
  std::array<std::uint8_t, platform::kVideoBytes> cells{};
  bool mono = false;

  Run(int cols, int rows, const platform::RenderConfig& cfg) : term(cols, rows) {
    for (std::size_t i = 0; i < cells.size(); i += 2) {
      cells[i] = ' ';
      cells[i + 1] = 0x07;
    }
    platform::render_init(r, cols, rows, cfg);
    prompt("$ modcat");
  }

  // A shell's line, as far as it fits.
  void prompt(const std::string& text) {
    term.print(text.substr(0, static_cast<std::size_t>(term.cols - 1)));
    term.feed("\r\n");
  }

  void feed(const std::string& out) {
    term.feed(out);
    if (!term.faults.empty()) fuzz::oracle_failed("the terminal model: " + term.faults.front());
  }

  void frame() {
    platform::Frame f;
    f.cells = cells.data();
    f.mono = mono;
    std::string out;
    platform::render_frame(r, f, out);
    if (out.size() > platform::kMaxFrameBytes) fuzz::oracle_failed("a frame outgrew its storage");
    feed(out);
    check_cells();
    if (!term.cursor_visible || term.sync_on || (r.lines > 0 && term.x != 0)) {
      fuzz::oracle_failed("the cursor is not where it waits between frames");
    }
  }

  void resize(int cols, int rows, bool reflow, bool report) {
    term.resize(cols, rows, reflow);
    std::string out;
    platform::render_resize(r, cols, rows, report ? term.y : -1, out);
    feed(out);
  }

  void check_cells() const {
    const int top = term.y - r.crow;
    if (top < 0 || top + r.lines > term.rows) fuzz::oracle_failed("the region left the terminal");
    const int width = std::min(80, term.cols);
    for (int line = 0; line < r.lines; ++line) {
      const int row = r.vtop + line;
      for (int c = 0; c < width; ++c) {
        const std::uint8_t ch = cells[(row * 80 + c) * 2];
        const std::uint8_t attr = cells[(row * 80 + c) * 2 + 1];
        std::string glyph;
        platform::append_glyph(glyph, ch, r.cfg.utf8);
        const platform::Style s = platform::style_of(attr, r.cfg.color, mono, r.cfg.blink);
        const platform::fake::Sgr sgr{model_color(s.fg, r.cfg.color),
                                      model_color(s.bg, r.cfg.color),
                                      s.bold,
                                      s.underline,
                                      s.blink,
                                      s.reverse};
        const platform::fake::Cell& got = term.screen[top + line][c];
        if (got.glyph != glyph || !(got.sgr == sgr)) {
          fuzz::oracle_failed("row " + std::to_string(row) + " column " + std::to_string(c) +
                              " shows another cell");
        }
      }
    }
  }

  void scroll() {
    std::memmove(cells.data(), cells.data() + 160, cells.size() - 160);
    for (std::size_t i = cells.size() - 160; i < cells.size(); i += 2) {
      cells[i] = ' ';
      cells[i + 1] = 0x07;
    }
    platform::render_scrolled(r);
  }

  void give_back() {
    std::string out;
    platform::render_restore(r, out);
    feed(out);
    if (!r.started) return;
    if (term.x != 0 || !term.cursor_visible || !term.autowrap ||
        !(term.sgr == platform::fake::Sgr{})) {
      fuzz::oracle_failed("the terminal was not given back as it was");
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t setup = in.byte();
  platform::RenderConfig cfg;
  cfg.color = static_cast<ColorMode>((setup & 3) % 3);
  cfg.utf8 = (setup & 4) != 0;
  cfg.blink = (setup & 16) == 0;
  const int cols = 1 + in.byte() % 120;
  const int rows = 1 + in.byte() % 40;
  Run run(cols, rows, cfg);
  run.mono = (setup & 8) != 0;
  run.r.synchronized = (setup & 32) != 0;
  // Each frame costs a full comparison; sixteen show any drift of the shadow.
  int frames = 0;
  while (!in.empty() && frames < 16) {
    const int op = in.byte() % 8;
    if (op <= 4) {
      const int row = in.byte() % 25;
      const int col = in.byte() % 80;
      run.cells[(row * 80 + col) * 2] = in.byte();
      run.cells[(row * 80 + col) * 2 + 1] = in.byte();
    } else if (op == 5) {
      run.scroll();
    } else if (op == 6) {
      run.frame();
      ++frames;
    } else {
      const int what = in.byte() % 3;
      if (what == 0) {
        // Suspended: the terminal given back, used by the shell, then taken again.
        run.give_back();
        run.prompt("$ fg");
        platform::render_restart(run.r);
      } else if (what == 1) {
        const int new_cols = 1 + in.byte() % 120;
        const int new_rows = 1 + in.byte() % 40;
        const std::uint8_t how = in.byte();
        run.resize(new_cols, new_rows, (how & 1) != 0, (how & 2) != 0);
      } else {
        run.mono = !run.mono;
      }
    }
  }
  run.frame();
  run.give_back();
  return 0;
}
