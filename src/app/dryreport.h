// What a dry run of build mode says after its listing: each option whose
// first text would change, then one summary line; or all of it, with the
// listing, as one JSON object (jsonout.h).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "msgsrc/preview.h"

namespace app {

// A text in double quotes, control characters shown as \xNN, and "..." when
// only its start is given (size is the whole text's).
std::string shown_text(const std::string& text, std::size_t size);

// One option's change: old and new text for a name or base name (their first
// msgsrc::kChangeTextKept characters), old and new size for a help text (the
// options named HLP...).
std::string change_line(const msgsrc::TextChange& change);

// A module as the listing of build mode names it.
struct ListedModule {
  int number;
  std::string name;
  std::string base;
};

struct DryReport {
  bool quiet = false;  // --check: only the changes, on standard error after the run
  bool json = false;   // one JSON object on standard output, the listing in it
};

// Reports the dry run against the file msgsource: on the console, with quiet
// on standard error, or as JSON ("check" when quiet, else "dry-run"). True
// when a real run would change the file's bytes.
bool report_dry_run(const char* msgsource, const DryReport& how,
                    const std::vector<ListedModule>& listed);

}  // namespace app
