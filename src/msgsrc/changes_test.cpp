#include "msgsrc/changes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/dos/testing_tempdir.h"

namespace msgsrc {
namespace {

class ChangesTest : public testing::Test {
 protected:
  void SetUp() override { reset_changes(); }
  void TearDown() override { reset_changes(); }
};

// The ending writes its crash log into the current directory.
class ChangesDeathTest : public platform::testing_support::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    reset_changes();
  }
  void TearDown() override {
    reset_changes();
    TempDirTest::TearDown();
  }
};

TEST_F(ChangesTest, EmptyListFindsNothing) {
  EXPECT_EQ(cnfcount(), 0);
  EXPECT_EQ(findcnf("NAM001"), -1);
  EXPECT_EQ(cnfvalue(0), nullptr);
}

TEST_F(ChangesTest, LookupIsWholeNameWithoutCase) {
  setcnf("NAM001", "Chess");
  setcnf("HLP001I", "");
  setcnf("nam001", "later twin");  // never found: the first one queued wins
  setcnf("HLP1000I", "eight");
  setcnf("LONGNAME9X", "longer than a block's name");
  setcnf("\xc9x", "bytes from 128 up have no case");
  static const struct {
    const char* name;
    int index;
  } cases[] = {
      {"NAM001", 0},    {"nam001", 0},     {"Hlp001i", 1},  {"NAM00", -1},     {"NAM0011", -1},
      {"", -1},         {"hlp1000i", 3},   {"HLP1000", -1}, {"HLP1000I0", -1}, {"longname9x", 4},
      {"LONGNAME", -1}, {"LONGNAME9", -1}, {"\xc9X", 5},    {"\xe9x", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(findcnf(c.name), c.index) << c.name;
  EXPECT_STREQ(cnfvalue(0), "Chess");
  EXPECT_STREQ(cnfvalue(1), "");
  EXPECT_EQ(cnfvalue(6), nullptr);
  EXPECT_EQ(cnfcount(), 6);
}

TEST_F(ChangesTest, KeepsItsOwnCopies) {
  char name[16] = "MOD001";
  std::string value = "first line\r\nsecond line\r\n";
  setcnf(name, value.c_str());
  std::strcpy(name, "XXXXXX");
  value.assign(value.size(), '#');
  EXPECT_EQ(findcnf("MOD001"), 0);
  EXPECT_STREQ(cnfvalue(0), "first line\r\nsecond line\r\n");
}

TEST_F(ChangesTest, AppliedBatchStaysUntilTheNextChange) {
  setcnf("NAM001", "a");
  setcnf("NAM002", "b");
  cnfrelease();
  // Applied but not yet released: a second rewrite would see the same batch.
  EXPECT_EQ(cnfcount(), 2);
  EXPECT_EQ(findcnf("NAM002"), 1);
  cnfrelease();
  EXPECT_EQ(findcnf("NAM001"), 0);

  setcnf("NAM013", "c");
  EXPECT_EQ(cnfcount(), 1);
  EXPECT_EQ(findcnf("NAM001"), -1);
  EXPECT_EQ(findcnf("NAM002"), -1);
  EXPECT_EQ(findcnf("NAM013"), 0);
  EXPECT_STREQ(cnfvalue(0), "c");
  setcnf("NAM014", "d");  // collecting again: nothing more is dropped
  EXPECT_EQ(cnfcount(), 2);
}

TEST_F(ChangesTest, FoundOnlyOnceALookupReturnedIt) {
  setcnf("NAM001", "a");
  setcnf("nam001", "shadowed");
  setcnf("MOD001", "b");
  EXPECT_FALSE(cnffound("NAM001"));
  EXPECT_EQ(findcnf("Nam001"), 0);
  EXPECT_TRUE(cnffound("NAM001"));
  EXPECT_TRUE(cnffound("nam001"));  // the same name: the first change stands for it
  EXPECT_FALSE(cnffound("MOD001"));
  EXPECT_FALSE(cnffound("HLP001I"));  // never queued
  cnfrelease();
  setcnf("NAM001", "new batch");
  EXPECT_FALSE(cnffound("NAM001"));
}

TEST_F(ChangesDeathTest, HundredAcceptedThenRefused) {
  for (int i = 0; i < kMaxChanges; ++i) {
    setcnf(("OPT" + std::to_string(i)).c_str(), "v");
  }
  EXPECT_EQ(cnfcount(), kMaxChanges);
  EXPECT_EQ(findcnf("OPT99"), 99);
  EXPECT_EXIT(setcnf("OPT100", "v"), testing::ExitedWithCode(90), "SETCNF: TOO MANY CHANGES");

  // A new batch after the rewrite has the whole room again.
  cnfrelease();
  for (int i = 0; i < kMaxChanges; ++i) setcnf("NEXT", "v");
  EXPECT_EQ(cnfcount(), kMaxChanges);
}

}  // namespace
}  // namespace msgsrc
