// How this run goes, as the command line chose it: set once by main before
// the work begins, read by every layer that acts on it, so that no unit asks
// another what kind of run this is.
#pragma once

namespace util {

struct RunMode {
  // Nothing in the directory is created, changed or removed (-n, --check).
  bool dry_run = false;
  // --check: a dry run that answers in its exit status, on standard error.
  bool check = false;
  // -l/--list: the catalogue read and printed, nothing else.
  bool list = false;
  // -q/--quiet (and --check): no module listing and no SAVING lines.
  bool quiet = false;
  // --format=json: the report as one JSON object on standard output.
  bool json = false;
  // Fatal endings append to the crash log; a run that only reads leaves none.
  bool crash_log = true;
};

const RunMode& run_mode();
void set_run_mode(const RunMode& mode);

// For tests: back to a plain run.
void reset_run_mode();

}  // namespace util
