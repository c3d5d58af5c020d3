// The command line: options first, then the mode choice on the words that
// remain (exactly one word holding SAVE, in any case, means SAVE mode).
#pragma once

#include <string>
#include <vector>

#include "platform/terminal/terminal_presenter.h"

namespace app {

struct Options {
  enum class Action { kRun, kHelp, kVersion, kUsageError };
  Action action = Action::kRun;
  // -C DIR, --directory DIR, --directory=DIR: entered in this order.
  std::vector<std::string> directories;
  // -n/--dry-run: compute everything, write nothing. --check: the same, quiet,
  // with the answer in the exit status.
  bool dry_run = false;
  bool check = false;
  // -l/--list: what the catalogue holds (MODINFO.MSG, or MODINFO.MCV with
  // SAVE), read-only.
  bool list = false;
  // --format: how --list, --dry-run and --check report.
  enum class Format { kText, kJson };
  Format format = Format::kText;
  // -q/--quiet: no module listing and no SAVING lines.
  bool quiet = false;
  // --display and --color, as the display takes them.
  platform::DisplayChoice display = platform::DisplayChoice::kEnv;
  platform::ColorChoice color = platform::ColorChoice::kAuto;
  // --wait=SECONDS: how long to wait for another run of the directory.
  unsigned wait_seconds = 60;
  // The words the mode choice reads.
  std::vector<std::string> words;
  // For kUsageError: what to say, without "modcat: " and the line end.
  std::string error;
};

// Reads the arguments after the program's name. Combinations that make no
// sense (--list with a dry run, --format=json for a run that reports
// nothing) are usage errors. -h/--help and -V/--version
// answer at once; "--" ends the options; an argument that begins with '-' and
// holds SAVE in any case is a word, as the mode choice always read it.
Options parse_options(int argc, const char* const* argv);

// Exactly one word, holding SAVE in any case.
bool wants_save_mode(const std::vector<std::string>& words);

// Whether a word counts for the mode choice without being a place: the words
// that hold SAVE.
bool holds_save(const std::string& word);

// What --help prints.
const char* usage_text();

// The pieces of a command line that modcat and mcvmake share.

// A wrong command line ends with this status before anything is read,
// written or drawn.
constexpr int kUsageStatus = 2;

// Whether argv[*i] is the option that takes a value in its short form (the
// value glued or next: -CDIR, -C DIR) or its long form (after '=', where ""
// counts, or next: --directory=DIR, --directory DIR). *value is then the value
// (*i moved past one taken from the next argument), or null when none follows.
bool valued_option(const char* short_form, const char* long_form, int* i, int argc,
                   const char* const* argv, const char** value);

// Says "PROGRAM: WHAT" and "Try 'PROGRAM --help'." on standard error;
// kUsageStatus.
int usage_error(const char* program, const std::string& what);

}  // namespace app
