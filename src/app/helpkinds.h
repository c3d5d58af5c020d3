// A module's five options and the three kinds of help screen, as build mode,
// SAVE mode and the listing name them: one table for all three.
#pragma once

#include <cstdint>

#include "console/conprintf.h"
#include "util/fmtcheck.h"

namespace app {

// The options of module n, in the order build mode sets them: its name, its
// base name, and its help texts in the order of kHelpKinds.
inline constexpr const char* kOptionFormats[] = {"NAM%3.3d", "MOD%3.3d", "HLP%3.3dI", "HLP%3.3dA",
                                                 "HLP%3.3dC"};
inline constexpr int kModuleOptions = 5;

struct HelpKind {
  const char* ext;            // the help file's extension
  const char* file_format;    // the help file of a base name
  const char* option_format;  // its option of a module number
  const char* announce;       // SAVE mode's line for it
  int offset;                 // its message after the base name's in the compiled file
};

inline constexpr HelpKind kHelpKinds[] = {
    {"IBM", "%s.IBM", "HLP%3.3dI", "SAVING %s.IBM\n", 1},
    {"ANS", "%s.ANS", "HLP%3.3dA", "SAVING %s.ANS\n", 2},
    {"ASC", "%s.ASC", "HLP%3.3dC", "SAVING %s.ASC\n", 3},
};

// The formats go to spr and conprintf at run time, so they are checked here.
constexpr bool help_formats_fit() {
  using util::FmtFault;
  for (const char* format : kOptionFormats) {
    if (util::format_fault<util::PrintfRules, std::int16_t>(format) != FmtFault::kNone) {
      return false;
    }
  }
  for (const HelpKind& kind : kHelpKinds) {
    if (util::format_fault<util::PrintfRules, const char*>(kind.file_format) != FmtFault::kNone ||
        util::format_fault<util::PrintfRules, std::int16_t>(kind.option_format) !=
            FmtFault::kNone ||
        util::format_fault<console::ConsoleRules, const char*>(kind.announce) != FmtFault::kNone) {
      return false;
    }
  }
  return true;
}
static_assert(help_formats_fit());

}  // namespace app
