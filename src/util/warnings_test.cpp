#include "util/warnings.h"

#include <gtest/gtest.h>

#include "platform/pc/display.h"
#include "platform/pc/system.h"

namespace util {
namespace {

// The child prints a line of its own, queues two warnings and ends; the
// warnings must follow the run's output, in their order, one line each.
[[noreturn]] void warn_and_exit(int code) {
  warn("%s was skipped", "MY MOD.MDF");
  platform::display_begin_ending();
  platform::display_glyph('E');
  platform::display_newline();
  warn("%d modules listed but not catalogued", 205);
  platform::exit_program(code);
}

TEST(WarningsDeathTest, QueuedLinesFollowTheOutputInOrderAndKeepTheExitCode) {
  for (int code : {0, 90}) {
    EXPECT_EXIT(warn_and_exit(code), testing::ExitedWithCode(code),
                "^E\nmodcat: warning: MY MOD.MDF was skipped\n"
                "modcat: warning: 205 modules listed but not catalogued\n$");
  }
}

}  // namespace
}  // namespace util
