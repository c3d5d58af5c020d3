// What a dry run of build mode says after its listing: each option whose
// first text would change, then one summary line.
#pragma once

#include <string>

#include "msgsrc/preview.h"

namespace app {

// One option's change: old and new text for a name or base name, old and new
// size for a help text (the options named HLP...).
std::string change_line(const msgsrc::TextChange& change);

// Reports the dry run against the file msgsource: on the console, or with
// quiet (--check) only the changes, on standard error after the run. True
// when a real run would change the file's bytes.
bool report_dry_run(const char* msgsource, bool quiet);

}  // namespace app
