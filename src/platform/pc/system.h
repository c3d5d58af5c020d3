// The process: start-up, the pause, and the one way out.
#pragma once

#include <string>

namespace platform {

// Called first by main: chooses the display (the plain one whatever the
// terminal when plain_display is set).
void startup(bool plain_display = false);

// Waits about that many milliseconds.
void pause_ms(unsigned milliseconds);

// Makes the Linux path dir the current directory; false, with the system's
// text for the error in reason, when it cannot be entered.
bool enter_directory(const char* dir, std::string* reason);

// Whether the Linux path names a directory (a link to one included).
bool is_directory(const char* path);

// The absolute Linux path of the current directory; "." when the system
// cannot tell it (a directory removed under the run).
std::string current_directory();

// Queues a line (given without its line end) for standard error, written by
// the exit path after the display is finished, so in terminal mode it stands
// below the restored terminal rather than inside the drawn screen.
void queue_exit_line(std::string line);

// The one exit path of the program: removes the scratch files of a rewrite
// that did not finish (platform/dos/cleanup.h), flushes and closes every open
// file, finishes the display (restoring the terminal), writes the queued exit
// lines in the order queued, writes the screen dump named by
// MODCAT_SCREEN_DUMP (the 4000 bytes of the colour video memory), and exits
// with the code.
[[noreturn]] void exit_program(int code);

// For tests: forgets the queued exit lines.
void reset_system();

}  // namespace platform
