// The process: start-up, the pause, and the one way out.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Called first by main: chooses the display (the plain one whatever the
// terminal when plain_display is set).
void startup(bool plain_display = false);

// A write to a pipe whose reader went away fails (EPIPE) instead of killing
// the process: a run half-way through rewriting a file must finish it.
void ignore_closed_pipe();

// Standard output as the product of the run (a listing, a report, the usage
// text), for the modes that write nothing else there. A lost write to it (a
// closed pipe, a full disk, an I/O error), the final flush included, then
// ends the run with "PROGRAM: error: cannot write to standard output: REASON"
// on standard error and status 1 in place of 0. Elsewhere (a real build
// run's module listing) a lost write costs the text only.
void make_stdout_product();

// Writes to standard output through the C streams, noting a failure.
void write_stdout(const char* text, std::size_t len);
inline void write_stdout(const std::string& text) { write_stdout(text.data(), text.size()); }

// For the display: a write of its text to standard output failed with this
// errno value.
void note_stdout_error(int error);

// Flushes standard output and, when it is the product and any of it was
// lost, writes the line above for program and gives 1 for a code of 0 (any
// other code stands). The exit path calls it; so does a run that ends by
// returning from main.
int finish_stdout(const char* program, int code);

// Waits about that many milliseconds.
void pause_ms(unsigned milliseconds);

// Makes the system path dir the current directory; false, with the system's
// text for the error in reason, when it cannot be entered.
bool enter_directory(const char* dir, std::string* reason);

// Whether the system path names a directory (a link to one included).
bool is_directory(const char* path);

// Queues a line (given without its line end) for standard error, written by
// the exit path after the display is finished, so in terminal mode it stands
// below the restored terminal rather than inside the drawn screen.
void queue_exit_line(std::string line);

// The summary of an ending, written after every queued exit line so that it
// is the last line on standard error whatever the display: each byte as the
// screen shows it (from 80h its CP437 glyph, in UTF-8), a line break as a
// blank, any other control byte as \xNN. Kept in fixed storage, cut to
// kExitSummaryCap bytes (an ending may come when the heap is exhausted); a
// later call replaces it, and a length of 0 clears it.
constexpr std::size_t kExitSummaryCap = 4096;
void set_exit_summary(const char* text, std::size_t len);

// The one exit path of the program: removes the scratch files of a rewrite
// that did not finish (platform/dos/cleanup.h), flushes and closes every open
// file, finishes the display (restoring the terminal), writes the screen dump
// named by MODCAT_SCREEN_DUMP (the 4000 bytes of the colour video memory),
// then the queued exit lines in the order queued and the summary last, and
// exits with the code.
[[noreturn]] void exit_program(int code);

// For tests: forgets the queued exit lines and the summary.
void reset_system();

}  // namespace platform
