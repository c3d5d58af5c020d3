// Presenting the emulated screen to the user.
//
// The console writes cells into video memory (video.h) and tells the display
// what it did through these calls; the active presenter decides what reaches
// the user:
// - plain (pipes, files, CI, MODCAT_DISPLAY=plain): the text stream of the
//   glyphs the console writes, as UTF-8 of their CP437 characters, one "\n" per
//   line feed, never an escape sequence; from the start of an ending on, the
//   text goes to stderr instead of stdout;
// - terminal: the screen drawn in colour in the terminal.
// Until display_init() has chosen, the plain presenter is in use.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Chooses the presenter from MODCAT_DISPLAY and the kind of standard output.
void display_init(bool plain_only = false);

// The console wrote a glyph cell (not a control) at the cursor.
void display_glyph(std::uint8_t ch);
// The console acted on a line feed.
void display_newline();
// The console scrolled the rectangle up by one row.
void display_scrolled(int left, int top, int right, int bottom);
// A drawing step is complete, or the program waits for a key: show what
// changed.
void display_flush();
// A print call is complete: show what changed, or, where nobody watches (a
// file or a pipe), keep it for the next flush.
void display_print_done();
// The bell (the PC speaker with this timer divisor; 0 is silent).
void display_bell(unsigned divisor);
// An ending (fatal or out of memory) begins: later text is its report.
void display_begin_ending();
// A pause in an animation step: real on a terminal, may be skipped in plain.
void display_pause(unsigned milliseconds);
// The run ends: finish the output, give the terminal back and release the
// presenter (the exit path calls this, before the program's static objects
// go); later display calls go to a plain presenter held in static storage.
void display_shutdown();

}  // namespace platform
