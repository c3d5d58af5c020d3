// The emulated PC video adapter: text memory of the colour adapter (segment
// B800h) and of the monochrome one (B000h), 80x25 cells of (character,
// attribute), the BIOS video mode and the cursor of page 0.
//
// This memory is the single truth of what the program shows; the displays
// present it. The screen starts as blanks in 07h with the cursor at column 0,
// row 0, in video mode 3.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

constexpr int kScreenCols = 80;
constexpr int kScreenRows = 25;
constexpr std::size_t kVideoBytes = kScreenCols * kScreenRows * 2;

std::uint8_t* color_memory();  // B800:0000, kVideoBytes
std::uint8_t* mono_memory();   // B000:0000, kVideoBytes

// Interrupt 10h function 0Fh.
int get_video_mode();
// For tests: pretend another mode (7 is monochrome).
void set_video_mode(int mode);

// Interrupt 10h functions 03h and 02h on page 0.
void get_cursor(std::uint8_t* col, std::uint8_t* row);
void set_cursor(std::uint8_t col, std::uint8_t row);

// Interrupt 10h function 01h: the cursor's start and end scan lines (a start
// line with bit 5 set hides it).
void set_cursor_lines(std::uint8_t start, std::uint8_t end);
void get_cursor_lines(std::uint8_t* start, std::uint8_t* end);

// Back to the state at start (blank screens, mode 3, cursor 0,0, lines 6-7).
void reset_video();

}  // namespace platform
