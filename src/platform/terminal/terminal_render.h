// Drawing the emulated screen inline in a terminal, by difference.
//
// The screen is shown in a region of the terminal that begins at the line
// where the cursor stood when drawing began. Rows join the region as the
// program first uses them, so a short listing takes only its lines; a scroll
// of the whole emulated screen scrolls the terminal, so the lines that leave
// the top stay in its scrollback. Each frame sends only the cells that differ
// from a shadow copy of what the terminal shows, with only the SGR changes,
// using relative cursor motion (the terminal is never asked where its cursor
// is) and never writing past a line's last column, so autowrap stays as the
// terminal has it. The terminal's cursor is hidden from the first frame until
// the terminal is given back.
//
// A terminal narrower than 80 columns shows the left part of each row; one
// shorter than the rows in use shows a window of them that follows what
// changed. The renderer only produces bytes: whoever owns the terminal writes
// them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/pc/video.h"
#include "platform/terminal/terminal_style.h"

namespace platform {

// More than the bytes of any frame: what the presenter holds for them from
// the start, so that drawing never needs the heap.
constexpr std::size_t kMaxFrameBytes = 256 * 1024;

struct RenderConfig {
  ColorMode color = ColorMode::kIndexed16;
  bool utf8 = true;
};

// One picture of the emulated screen.
struct Frame {
  const std::uint8_t* cells = nullptr;  // kVideoBytes: rows of (character, attribute)
  bool mono = false;                    // the monochrome adapter's attributes
};

struct TermRenderer {
  RenderConfig cfg;
  int cols = kScreenCols;  // the terminal's size
  int rows = kScreenRows;

  int used = 0;             // emulated rows 0..used-1 have been in use
  int lines = 0;            // terminal lines that make up the region
  int vtop = 0;             // the emulated row on the region's first line
  int pending_scrolls = 0;  // whole-screen scrolls not yet shown
  bool mono = false;        // adapter of the shadow's attributes

  // What each region line shows, as (character, attribute) pairs.
  std::array<std::array<std::uint16_t, kScreenCols>, kScreenRows> shadow{};
  std::array<bool, kScreenRows> known{};
  // The emulated screen as of the last frame, to find the rows that changed.
  std::array<std::uint8_t, kVideoBytes> seen{};

  // Where the terminal's cursor is, relative to the region's first line; a
  // column of -1 is unknown.
  int crow = 0;
  int ccol = -1;
  Style style;
  bool style_known = false;
  bool started = false;  // the region is open and the terminal's modes are ours
  bool clipped = false;  // something drawn did not fit the terminal
};

// A renderer for a terminal of this size, nothing drawn yet.
void render_init(TermRenderer& r, int cols, int rows, const RenderConfig& cfg);

// The whole emulated screen scrolled up by one row (shown with the next frame).
void render_scrolled(TermRenderer& r);

// Appends the bytes that make the terminal show `f`.
void render_frame(TermRenderer& r, const Frame& f, std::string& out);

// Appends what gives the terminal back: attributes reset, the cursor shown
// again, and at column 0 of the line below the region.
// Nothing when nothing was drawn.
void render_restore(const TermRenderer& r, std::string& out);

// The terminal was used by someone else (the program was suspended) after
// render_restore: the next frame opens a new region at the cursor's line and
// draws everything again.
void render_restart(TermRenderer& r);

// The terminal changed size: gives it back below the region and starts anew
// there with the new size.
void render_resize(TermRenderer& r, int cols, int rows, std::string& out);

}  // namespace platform
