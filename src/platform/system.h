// The process: start-up, the pause, and the one way out.
#pragma once

namespace platform {

// Called first by main: chooses the display.
void startup();

// Waits about that many milliseconds.
void pause_ms(unsigned milliseconds);

// The one exit path of the program: flushes and closes every open file,
// finishes the display (restoring the terminal), writes the screen dump named
// by MODCAT_SCREEN_DUMP (the 4000 bytes of the colour video memory), and exits
// with the code.
[[noreturn]] void exit_program(int code);

}  // namespace platform
