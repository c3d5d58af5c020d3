// The endings of the run: a fatal error and memory exhaustion.
//
// Any unit may include this header; it declares the endings and pulls in
// nothing of the project but the argument pack of the printf-style functions
// and the compile-time check of their formats.
#pragma once

#include "util/fmtargs.h"
#include "util/fmtcheck.h"

namespace failure {

// Shows the crash box with the date, the time and the message (printf rules in
// the log, the console's rules on the screen), appends them to CATASTRO.TXT and
// exits with 90, or 80 when met during or after another ending. Whatever the
// display, the last line on standard error is then the summary: "modcat:
// error: ", the message, and whether CATASTRO.TXT has it (nothing of the log
// in a dry run).
[[noreturn]] void vfatal(const char* format, util::FmtArgs args);

template <class... A>
[[noreturn]] void fatal(util::PrintfFormat<A...> format, const A&... args) {
  const auto packed = util::pack_fmt_args(args...);
  vfatal(format.get(), util::view_fmt_args(packed));
}

// Where a fault in the contents of a file lies, for the summary line that an
// ending leaves as the last line on standard error: the file as the user
// names it, the line (from 1; 0: none) and, in a binary file, the byte
// offset (-1: none).
struct FaultPlace {
  const char* file = nullptr;
  long line = 0;
  long long offset = -1;
};

// As vfatal, for a fault in a file's contents: the screen and the crash log
// are as for any fatal error, and the summary line puts the place before the
// message; summary, when not null, is a format of its own for the summary's
// message, on the same arguments (a screen text may name the file in words
// the place makes needless).
[[noreturn]] void vfatal_at(const FaultPlace& place, const char* summary, const char* format,
                            util::FmtArgs args);

template <class... A>
[[noreturn]] void fatal_at(const FaultPlace& place, util::PrintfFormat<A...> format,
                           const A&... args) {
  const auto packed = util::pack_fmt_args(args...);
  vfatal_at(place, nullptr, format.get(), util::view_fmt_args(packed));
}

template <class... A>
[[noreturn]] void fatal_at_summarised(const FaultPlace& place, util::PrintfFormat<A...> summary,
                                      util::PrintfFormat<A...> format, const A&... args) {
  const auto packed = util::pack_fmt_args(args...);
  vfatal_at(place, summary.get(), format.get(), util::view_fmt_args(packed));
}

// The out-of-memory ending: a steady box, advice, a key wait, exit 90.
[[noreturn]] void outofmem();

// A handler that takes the place of the box, the crash log and the exit in a
// program other than modcat that reuses the units (mcvmake reports one line
// and exits 1). It gets the message by the printf rules as the summary line
// has it (a fault's place in front) and must not return. Null restores the
// box.
using EndingHandler = void (*)(const char* message);
void set_ending_handler(EndingHandler handler);

// Where the run was, for the context line under a first fatal report and in
// CATASTRO.TXT: the current compiled message file and its last message, as
// msgfile::mcvwhere() gives it. The endings sit below the message files, so
// the program names the source at start-up; without one (or when it gives "")
// there is no context line. It must not allocate (the out-of-memory ending may
// ask for it) and is kept by reset_fatal().
using ContextSource = const char* (*)();
void set_context_source(ContextSource source);

// For tests: the count of endings entered, and a fresh start.
int fatal_level();
void reset_fatal();

}  // namespace failure
