// Drawing the emulated screen inline in a terminal, by difference.
//
// The screen is shown in a region of the terminal that begins at the line
// where the cursor stood when drawing began (the next line when text stood
// before the cursor). Rows join the region as the program first uses them,
// so a short listing takes only its lines; a scroll of the whole emulated
// screen scrolls the terminal, so the lines that leave the top stay in its
// scrollback. Each frame sends only the cells that differ from a shadow copy
// of what the terminal shows, with only the SGR changes, using relative
// cursor motion and never writing past a line's last column, so autowrap
// stays as the terminal has it. Between frames the terminal's cursor stands,
// visible, at the start of the region's last line; during a frame it is
// hidden, or the frame is sent as one synchronized update (DEC mode 2026)
// where the terminal has that, so a run killed outright leaves it visible.
//
// What has left the region is the terminal's history and is never drawn
// again: after a size change the region keeps only the lines that are surely
// where they were (on the screen, above the cursor, not reflowed by the
// terminal), and after a suspend it starts afresh below what the shell wrote,
// with only the rows that change from then on. Rows above the region that
// change later are not shown (the screen counts as clipped).
//
// A terminal narrower than 80 columns shows the left part of each row; one
// shorter than the rows in use shows a window of them that follows what
// changed. The renderer only produces bytes: whoever owns the terminal writes
// them, and asks the terminal where its cursor is when the renderer needs it.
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
  bool blink = true;  // blinking cells blink (else they show steady)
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
  int floor = 0;            // rows above it are history: never drawn again
  int pending_scrolls = 0;  // whole-screen scrolls not yet shown
  bool mono = false;        // adapter of the shadow's attributes

  // What each region line shows, as (character, attribute) pairs.
  std::array<std::array<std::uint16_t, kScreenCols>, kScreenRows> shadow{};
  std::array<bool, kScreenRows> known{};
  // The columns written on each region line since it joined the region (a
  // line cleared still counts them): what a terminal that reflows its lines
  // may take as the line's width.
  std::array<std::uint8_t, kScreenRows> reach{};
  // The emulated screen as of the last frame, to find the rows that changed.
  std::array<std::uint8_t, kVideoBytes> seen{};

  // Where the terminal's cursor is, relative to the region's first line; a
  // column of -1 is unknown.
  int crow = 0;
  int ccol = -1;
  Style style;
  bool style_known = false;
  bool started = false;       // the region is open
  bool clipped = false;       // something to show was not shown
  bool start_below = false;   // the region opens on the line below the cursor's
  bool synchronized = false;  // the terminal has synchronized output (mode 2026)
};

// A renderer for a terminal of this size, nothing drawn yet.
void render_init(TermRenderer& r, int cols, int rows, const RenderConfig& cfg);

// The whole emulated screen scrolled up by one row (shown with the next frame).
void render_scrolled(TermRenderer& r);

// Whether drawing `f` opens the region: the moment to learn whether text
// stands before the cursor (start_below).
bool render_opens(const TermRenderer& r, const Frame& f);

// Appends the bytes that make the terminal show `f`.
void render_frame(TermRenderer& r, const Frame& f, std::string& out);

// Appends what gives the terminal back: attributes reset, the cursor shown,
// at column 0 of a cleared line below the region. Nothing when nothing was
// drawn.
void render_restore(const TermRenderer& r, std::string& out);

// The terminal was used by someone else (the program was suspended) after
// render_restore: what was drawn is history, and the next frame that changes
// a row opens a new region at the cursor's line with the rows that changed.
void render_restart(TermRenderer& r);

// The terminal changed size. `cursor_row` is the line its cursor is on (0 at
// the top) as the terminal reports it, -1 when it did not say: the lines
// above the cursor that are on the screen and fit the new width stay in the
// region, the rest are history. Appends the bytes that settle the cursor.
void render_resize(TermRenderer& r, int cols, int rows, int cursor_row, std::string& out);

}  // namespace platform
