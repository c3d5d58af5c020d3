// The console's output core: one state record, the window, the attribute, the
// cursor, and the character steps every print goes through.
//
// Characters and attributes land straight in the cells of text video memory
// (or of an off-screen buffer installed with setwindow), 80 cells to a row.
// Every write is confined to the 80x25 cells of the buffer; a position outside
// them drops the write. Positions are absolute screen column and row.
#pragma once

#include <cstdint>

namespace console {

struct ConPos {
  std::uint8_t col = 0;
  std::uint8_t row = 0;
  friend bool operator==(const ConPos&, const ConPos&) = default;
};

// The window as setwindow takes it; edges inclusive.
struct ConWindow {
  std::uint8_t left = 0;
  std::uint8_t top = 0;
  std::uint8_t right = 79;
  std::uint8_t bottom = 24;
  std::uint8_t scroll = 1;
  friend bool operator==(const ConWindow&, const ConWindow&) = default;
};

struct ConsoleState {
  std::uint8_t attr = 0x07;              // attribute of every cell written
  ConPos prevpos;                        // position before the last locate
  std::uint8_t* vscreen = nullptr;       // off-screen buffer; null: video memory
  std::uint8_t* savedvscreen = nullptr;  // vscreen before the last setwindow
  std::uint8_t tracking = 1;             // nonzero: the hardware cursor is the position
  ConPos swpos;                          // the position while tracking is off
  ConPos swposatoff;                     // swpos when tracking went off
  std::uint16_t beepdivisor = 0x0700;    // timer divisor of the bell; 0 silent
  std::uint8_t winleft = 0;
  std::uint8_t wintop = 0;
  std::uint8_t winright = 79;
  std::uint8_t winbottom = 24;
  std::uint8_t winscroll = 1;       // nonzero: a new line at the bottom scrolls
  ConWindow savedwin;               // the window before the last setwindow
  std::uint16_t chardelay = 1;      // pacing count before each interpreted character
  std::uint8_t* outbase = nullptr;  // buffer of the call in progress
  std::uint16_t vidseg = 0;         // text video segment, found on first use
  std::uint8_t viddetected = 0;
  std::uint16_t colorseg = 0xB800;
  std::uint16_t monoseg = 0xB000;
};

// Bytes an off-screen buffer must hold: 80x25 cells.
constexpr int kConsoleBufferBytes = 80 * 25 * 2;

// Moves the cursor to (col, row), remembering the old position in prevpos.
void locate(int col, int row);
// Moves the cursor back to prevpos.
void restorepos();
int curcol();
int currow();

// Installs an output buffer (null: video memory; else kConsoleBufferBytes) and
// window, keeping the previous ones for restorewindow (one level only).
void setwindow(std::uint8_t* buffer, int left, int top, int right, int bottom, int scroll);
void restorewindow();

// 0: the position lives in the console only; nonzero: in the hardware cursor.
void cursortrack(int mode);

void setcolor(int attribute);  // attr = mapattr(attribute)
void setattr(int attribute);   // attr = attribute, unmapped
int mapattr(int attribute);    // monochrome mapping when the display is not colour

// Blanks the cursor's row from the cursor to the window's right edge.
void cleareol();

void setdelay(int count);
void setbeep(int divisor);

// Text memory of the current adapter (chosen on first use) and of the other one.
std::uint8_t* videoseg();
std::uint8_t* otherseg();

// The steps of one print call: begin_output picks the buffer and reads the
// position; the character steps work on that position; end_output writes it
// back as the cursor and lets the display show the result.
void begin_output();
void end_output();
void conputc(std::uint8_t c);    // one character, control characters acting
void conputraw(std::uint8_t c);  // one character as a glyph
void newline();
void beep();

// For tests: the state record, the colour-display flag, and a fresh start.
const ConsoleState& console_state();
void set_color_display(int on);
void reset_screen();

}  // namespace console
