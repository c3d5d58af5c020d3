// Warnings about work a run leaves undone (modules not catalogued, names the
// directory search skips, help files cut or not written). Each is one line on
// standard error, "modcat: warning: " and the text, written after the run's own
// output on the one exit path; a warning never changes the exit status.
#pragma once

#include <string>
#include <vector>

#include "util/fmtargs.h"
#include "util/fmtcheck.h"

namespace util {

// Queues the warning formatted by the standard printf rules.
void vwarn(const char* format, FmtArgs args);

// Before a fatal ending that names a file it could not open: why, on standard
// error, when the ending's words cannot tell (the name is a FIFO, a device, a
// directory or a symbolic link: "modcat: MODINFO.MSG is a FIFO, not a file").
void say_refused(const char* name);
// The same for a file the directory search did not find: when something else
// has the name, it is looked at (without waiting on it) and said.
void say_what_is(const char* name);

template <class... A>
void warn(PrintfFormat<A...> format, const A&... args) {
  const auto packed = pack_fmt_args(args...);
  vwarn(format.get(), view_fmt_args(packed));
}

// The texts of the warnings queued so far (without "modcat: warning: "), for
// a report that carries them too.
const std::vector<std::string>& warnings_given();

// For tests: forgets the texts (the queued lines are platform::reset_system's).
void reset_warnings();

}  // namespace util
