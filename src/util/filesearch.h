// Directory search on a record of the caller's, so that searches interleave.
#pragma once

#include "platform/dos/dossearch.h"

namespace util {

// The search state and the found file (attribute, time, date, size, name).
using FindRec = platform::Dta;

// 1 when a file was found, 0 when none (more) matched. A directory or entry
// that cannot be looked at ends the run through fatal.
int searchfirst(FindRec* r, const char* pattern, int attr);
int searchnext(FindRec* r);

}  // namespace util
