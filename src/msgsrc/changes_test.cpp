#include "msgsrc/changes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "platform/dos/testing_tempdir.h"

namespace msgsrc {
namespace {

// Change i's value as queued; nullopt when i holds none.
std::optional<std::string> value(int i) {
  std::size_t size = 0;
  const char* v = cnfwritten(i, &size);
  if (v == nullptr) return std::nullopt;
  return std::string(v, size);
}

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
  EXPECT_EQ(value(0), std::nullopt);
  setcnf("NAM001", "");  // an empty value is a change all the same
  EXPECT_EQ(value(0), "");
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
  for (const auto& c : cases) {
    EXPECT_EQ(findcnf(c.name), c.index) << c.name;
    // The same names as a rewrite's layout holds them: in 8 bytes.
    char name8[8] = {};
    if (std::strlen(c.name) > sizeof name8) continue;
    std::memcpy(name8, c.name, std::strlen(c.name));
    EXPECT_EQ(findcnf8(name8), c.index) << c.name;
  }
  EXPECT_EQ(value(0), "Chess");
  EXPECT_EQ(value(1), "");
  EXPECT_EQ(value(6), std::nullopt);
  EXPECT_EQ(cnfcount(), 6);
}

// The values are kept as the rewrite writes them: CRs dropped, a line end as
// CR LF, '}' and '~' escaped; a long one whole.
TEST_F(ChangesTest, KeepsItsOwnCopiesInWrittenForm) {
  char name[16] = "MOD001";
  std::string text = "first line\r\nsecond\rline {x} ~\n";
  setcnf(name, text.c_str());
  setcnf("MOD002", std::string(5000, '}').c_str());
  std::strcpy(name, "XXXXXX");
  text.assign(text.size(), '#');
  EXPECT_EQ(findcnf("MOD001"), 0);
  EXPECT_EQ(value(0), "first line\r\nsecondline {x~} ~~\r\n");
  std::string braces;
  for (int i = 0; i < 5000; ++i) braces += "~}";
  EXPECT_EQ(value(1), braces);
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
  EXPECT_EQ(value(0), "c");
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
