/*
 * Keeps the bare text of each warning in one shared list and queues the prefixed line for exit;
 * the refusal reports are queued only.
 */
#include "util/warnings.h"

#include <cerrno>
#include <string>

#include "platform/dos/dosfile.h"
#include "platform/pc/system.h"
#include "util/stdfmt.h"

namespace util {

namespace {

struct WarningsModule {
  std::vector<std::string> given;
};

WarningsModule g;

}  // namespace

void vwarn(const char* format, FmtArgs args) {
  g.given.push_back(vformat_string(format, args));
  platform::queue_exit_line("modcat: warning: " + g.given.back());
}

// This is the live list, so a later vwarn can move the strings in it.
const std::vector<std::string>& warnings_given() { return g.given; }

void reset_warnings() { g = WarningsModule{}; }

void say_refused(const char* name) {
  const int err = platform::dos_errno();
  if (err == platform::kErrNotFile || err == EISDIR || err == ELOOP) {
    platform::queue_exit_line("modcat: " + platform::dos_open_failure(name, err));
  }
}

void say_what_is(const char* name) {
  if (!platform::dos_exists(name)) return;
  platform::DosFile* f = platform::dos_fopen(name, "rb");
  if (f != nullptr) {
    platform::dos_fclose(f);
    return;
  }
  // Reads the error the failed open left, so no other file call may come between.
  say_refused(name);
}

}  // namespace util
