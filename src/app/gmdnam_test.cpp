#include "app/gmdnam.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dos/testing_tempdir.h"

namespace app {
namespace {

using GmdnamTest = platform::testing_support::TempDirTest;

TEST_F(GmdnamTest, FindsTheNameLine) {
  static const struct {
    const char* contents;
    const char* name;
  } cases[] = {
      {"MODULE NAME:   Sample Mail   \r\n", "Sample Mail"},
      {"Version: 2\r\nmodule name: lower\r\n", "lower"},
      {"Module Name:\r\n", ""},
      {"Module Name:\tTabbed\r\n", "\tTabbed"},
      {"Module Name: First\r\nModule Name: Second\r\n", "First"},
      {"Module Name: no line end", "no line end"},
      {"Module Name: Ends with Ctrl-Z\x1a\r\n", "Ends with Ctrl-Z"},
      // One blank and 40 characters: the 39-character piece keeps 26 of them.
      {"Module Name: 0123456789012345678901234567890123456789\r\n", "01234567890123456789012345"},
      // The second piece of a 50-character line is tested as a line of its own.
      {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxModule Name: Piece\r\n", "Piece"},
  };
  for (const auto& c : cases) {
    put("A.MDF", c.contents);
    EXPECT_EQ(gmdnam("A.MDF"), c.name) << c.contents;
  }
}

TEST_F(GmdnamTest, OpensTheFileWithoutRegardToCase) {
  put("mailer.mdf", "Module Name: Mail\r\n");
  EXPECT_EQ(gmdnam("MAILER.MDF"), "Mail");
}

using GmdnamDeathTest = GmdnamTest;

// The summary line names the file and the last line read (none for a file
// with no line at all).
TEST_F(GmdnamDeathTest, EndsTheRunWithoutANameLine) {
  static const struct {
    const char* contents;
    const char* place;
  } cases[] = {
      {"Version: 1\r\n", "B\\.MDF:1: "},
      {" Module Name: indented\r\nVersion: 1", "B\\.MDF:2: "},
      {"Description: a line longer than one piece of the reader\r\n", "B\\.MDF:1: "},
      {"\x1aModule Name: after the end of the file\r\n", "B\\.MDF: "},
      {"", "B\\.MDF: "},
  };
  for (const auto& c : cases) {
    put("B.MDF", c.contents);
    EXPECT_EXIT(gmdnam("B.MDF"), testing::ExitedWithCode(90),
                std::string("GMDNAM: NO MODULE NAME IN \"B\\.MDF\".*\nmodcat: error: ") + c.place +
                    "GMDNAM: NO MODULE NAME IN \"B\\.MDF\" \\(")
        << c.contents;
  }
  EXPECT_EXIT(gmdnam("MISSING.MDF"), testing::ExitedWithCode(90),
              "GMDNAM: CAN'T OPEN \"MISSING.MDF\".*\nmodcat: error: GMDNAM: CAN'T OPEN");
}

}  // namespace
}  // namespace app
