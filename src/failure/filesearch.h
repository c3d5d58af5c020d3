// Directory search on a record of the caller's, so that searches interleave.
// It lives with the endings because a directory that cannot be read ends the
// run, as a failed allocation does.
#pragma once

#include "platform/dos/dossearch.h"

namespace failure {

// The search state and the found file (attribute, time, date, size, name).
using FindRec = platform::Dta;

// 1 when a file was found, 0 when none (more) matched. A directory or entry
// that cannot be looked at ends the run through fatal.
int searchfirst(FindRec* r, const char* pattern, int attr);
int searchnext(FindRec* r);

}  // namespace failure
