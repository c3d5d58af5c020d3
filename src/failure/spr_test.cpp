#include "failure/spr.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dos/testing_tempdir.h"

namespace failure {
namespace {

TEST(SprTest, FourResultsStayValid) {
  reset_spr();
  const char* r[5];
  for (int k = 0; k < 5; ++k) r[k] = spr("NAM%3.3d", k + 1);
  // The fifth call reuses the first call's buffer; the others are intact.
  EXPECT_EQ(r[4], r[0]);
  EXPECT_STREQ(r[0], "NAM005");
  EXPECT_STREQ(r[1], "NAM002");
  EXPECT_STREQ(r[2], "NAM003");
  EXPECT_STREQ(r[3], "NAM004");
  for (int a = 1; a < 5; ++a) {
    for (int b = a + 1; b < 5; ++b) EXPECT_NE(r[a], r[b]);
  }
}

TEST(SprTest, HundredAndNineteenCharactersFit) {
  reset_spr();
  const std::string text(119, 'x');
  EXPECT_EQ(spr("%s", text), text);
  EXPECT_STREQ(spr("%s.IBM", "MYMOD"), "MYMOD.IBM");
}

using SprDeathTest = platform::testing_support::TempDirTest;

TEST_F(SprDeathTest, HundredAndTwentyCharactersEndTheRun) {
  const std::string text(116, 'y');
  // The whole text is in the message, not the part that fit.
  EXPECT_EXIT(spr("%s.IBM", text), testing::ExitedWithCode(90),
              "SPR OVERSIZE: \"" + text + "\\.IBM\"");
  // Made from a file's contents, it names the place in the summary line.
  EXPECT_EXIT(
      spr_at(FaultPlace{"M.MCV", 0, 77}, "%s.IBM", text), testing::ExitedWithCode(90),
      "SPR OVERSIZE: \"" + text + "\\.IBM\".*\nmodcat: error: M\\.MCV: byte 77: SPR OVERSIZE");
}

}  // namespace
}  // namespace failure
