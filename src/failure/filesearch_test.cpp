#include "failure/filesearch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/dos/dircache.h"
#include "platform/dos/fileseam.h"
#include "platform/dos/testing_tempdir.h"

namespace failure {
namespace {

class FileSearchTest : public platform::testing_support::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    for (const char* n : {"b.mdf", "a.mdf", "c.MDF", "a.ibm", "b.ibm", "notes.txt"}) {
      put(n, "x");
    }
  }
  void TearDown() override {
    platform::reset_file_ops();
    platform::reset_dircache();
    platform::reset_dossearch();
    TempDirTest::TearDown();
  }
};

TEST_F(FileSearchTest, WalksAllMatchesThenReportsNone) {
  FindRec r;
  std::vector<std::string> names;
  for (int found = searchfirst(&r, "*.MDF", 0); found; found = searchnext(&r)) {
    names.push_back(r.name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"A.MDF", "B.MDF", "C.MDF"}));
  EXPECT_EQ(searchnext(&r), 0);
  EXPECT_EQ(searchfirst(&r, "*.DMD", 0), 0);
  EXPECT_EQ(searchfirst(&r, "NOWHERE\\*.MDF", 0), 0);
}

// The driver probes help files between two steps of its walk.
TEST_F(FileSearchTest, SearchesOnTwoRecordsInterleave) {
  FindRec walk, probe;
  ASSERT_EQ(searchfirst(&walk, "*.MDF", 0), 1);
  EXPECT_STREQ(walk.name, "A.MDF");
  ASSERT_EQ(searchfirst(&probe, "A.IBM", 0), 1);
  EXPECT_STREQ(probe.name, "A.IBM");
  ASSERT_EQ(searchnext(&walk), 1);
  EXPECT_STREQ(walk.name, "B.MDF");
  // A probe that finds nothing leaves the walk where it was.
  EXPECT_EQ(searchfirst(&probe, "Z.IBM", 0), 0);
  ASSERT_EQ(searchnext(&walk), 1);
  EXPECT_STREQ(walk.name, "C.MDF");
  EXPECT_EQ(searchnext(&walk), 0);
}

TEST_F(FileSearchTest, TheCurrentAreaIsRestored) {
  platform::Dta mine;
  platform::set_dta(&mine);
  FindRec r;
  EXPECT_EQ(searchfirst(&r, "*.IBM", 0), 1);
  EXPECT_EQ(platform::get_dta(), &mine);
  EXPECT_EQ(searchnext(&r), 1);
  EXPECT_EQ(platform::get_dta(), &mine);
  EXPECT_EQ(searchnext(&r), 0);
  EXPECT_EQ(platform::get_dta(), &mine);
  EXPECT_EQ(mine.name[0], '\0');  // the results went to r only
}

// A directory that cannot be read, or an entry that cannot be looked at, is
// no directory without the file: the run ends naming the search.
const char* failing_readdir(void*) {
  errno = EIO;
  return nullptr;
}
int failing_stat(const char*, platform::FileStat*) {
  errno = EIO;
  return -1;
}

using FileSearchDeathTest = FileSearchTest;

TEST_F(FileSearchDeathTest, AFailureToLookIsNoMissingFile) {
  FindRec r;
  platform::file_ops().readdir = failing_readdir;
  EXPECT_EXIT(searchfirst(&r, "*.MDF", 0), testing::ExitedWithCode(90),
              "SEARCHFIRST: CAN'T READ \"\\*\\.MDF\"");
  platform::reset_file_ops();
  ASSERT_EQ(searchfirst(&r, "*.MDF", 0), 1);
  platform::file_ops().stat = failing_stat;
  EXPECT_EXIT(searchnext(&r), testing::ExitedWithCode(90), "SEARCHNEXT: CAN'T READ \"\\*\\.MDF\"");
}

}  // namespace
}  // namespace failure
