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
