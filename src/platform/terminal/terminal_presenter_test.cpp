/*
 * Checks terminal_wanted() as a plain function of its three inputs, one table row per case, so no
 * terminal or environment variable is touched.
 */
#include "platform/terminal/terminal_presenter.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(TerminalPresenterTest, ChoosesTheTerminalOnlyWhereItCanDraw) {
  static const struct {
    // Null stands for an unset variable; "terminal" wins even with a null TERM and no tty.
    const char* display;
    const char* term;
    bool tty;
    bool wanted;
  } cases[] = {
      {nullptr, "xterm-256color", true, true}, {nullptr, "xterm", false, false},
      {nullptr, "dumb", true, false},          {nullptr, "unknown", true, false},
      {nullptr, nullptr, true, false},         {nullptr, "", true, false},
      {"plain", "xterm", true, false},         {"terminal", "dumb", false, true},
      {"terminal", nullptr, false, true},      {"", "screen", true, true},
  };
  for (const auto& c : cases) {
    // A null char pointer must not be streamed, so the failure message shows "-" instead.
    EXPECT_EQ(terminal_wanted(c.display, c.term, c.tty), c.wanted)
        << (c.display ? c.display : "-") << " " << (c.term ? c.term : "-") << " " << c.tty;
  }
}

}  // namespace
}  // namespace platform
