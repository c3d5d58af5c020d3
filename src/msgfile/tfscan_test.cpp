/*
 * Drives the line scanner through real files: a test writes them, starts with tfscan and steps
 * with tfsline, checking the returned state against tfsbuf. The keyword tests need no scan and
 * fill tfsbuf directly, since tfskey and tfsshift work on the buffers alone. The scan state is
 * shared by the whole process, so the fixture resets it around each test. Errors that end the run
 * are checked as death tests, whose statement runs in a child process and leaves the parent's scan
 * where it was.
 */
#include "msgfile/tfscan.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/fileseam.h"
#include "platform/dos/testing_tempdir.h"

namespace msgfile {
namespace {

namespace fs = std::filesystem;

class TfscanTest : public platform::testing_support::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    reset_tfscan();
  }
  void TearDown() override {
    // Closes a file that a failed test may have left open, before the base class tears down.
    reset_tfscan();
    TempDirTest::TearDown();
  }

  // Every step until the scan ends, with the line of each state-3 step.
  static std::vector<std::pair<int, std::string>> steps() {
    std::vector<std::pair<int, std::string>> out;
    int state;
    do {
      state = tfsline();
      // The line is copied, because the next step overwrites tfsbuf. The limit of 100 steps keeps
      // a scan that never goes idle from hanging the test.
      out.emplace_back(state, tfsbuf);
    } while (state != kTfsIdle && out.size() < 100);
    return out;
  }
};

using TfscanDeathTest = TfscanTest;

TEST_F(TfscanTest, VisitsEveryMatchingFileLineByLine) {
  put("A.CFG", "one\r\ntwo  \t\r\n");
  put("B.CFG", "");
  put("C.TXT", "not matched\r\n");
  EXPECT_EQ(tfscan("*.CFG"), 2);
  // The empty B.CFG goes from 2 straight to 4: the step that opens a file also reads its first
  // line, and here meets the end at once.
  const std::vector<std::pair<int, std::string>> want = {{2, ""}, {3, "one"}, {3, "two"}, {4, ""},
                                                         {2, ""}, {4, ""},    {0, ""}};
  EXPECT_EQ(steps(), want);
  EXPECT_EQ(tfsline(), 0);
  EXPECT_STREQ(tfsbuf, "");
}

TEST_F(TfscanTest, NoMatchLeavesNoScan) {
  put("A.CFG", "x\r\n");
  EXPECT_EQ(tfscan("*.INI"), 0);
  EXPECT_EQ(tfsline(), 0);
}

// A piece holds at most 128 characters, line feed included. After exactly 128 letters the line end
// is still unread and comes back as an empty piece of its own, while 200 letters give 128 and 72.
TEST_F(TfscanTest, LinesAreCutAndTrimmed) {
  static const struct {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"exactly 128 characters",
       std::string(128, 'a') + "\r\nb\r\n",
       {std::string(128, 'a'), "", "b"}},
      {"200 characters",
       std::string(200, 'c') + "\r\n",
       {std::string(128, 'c'), std::string(72, 'c')}},
      {"blanks and tabs only", " \t \r\nx", {"", "x"}},
      {"no line end at the end", "last", {"last"}},
      {"Ctrl-Z ends the file",
       "a\r\n\x1A"
       "b\r\n",
       {"a"}},
      {"trailing Ctrl-Z and white space cut", "v = 1 \x1A", {"v = 1"}},
      {"bare CRs dropped", "a\rb\r\n", {"ab"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put("T.CFG", c.bytes);
    ASSERT_EQ(tfscan("T.CFG"), 1);
    ASSERT_EQ(tfsline(), kTfsNextFile);
    std::vector<std::string> got;
    while (tfsline() == kTfsLine) got.emplace_back(tfsbuf);
    EXPECT_EQ(got, c.lines);
    // The loop above has already taken the kTfsFileEnd step, so this one looks for another match
    // and finds none.
    EXPECT_EQ(tfsline(), kTfsIdle);
  }
}

// A keyword without a value returns 0 but leaves tfsval on the closing NUL; only a mismatch makes
// it null. The tab case shows that just spaces are skipped before the value.
TEST_F(TfscanTest, KeyAcceptsKeywordWithValue) {
  static const struct {
    const char* line;
    const char* keyword;
    int result;
    const char* value;  // null: tfsval designates nothing
  } cases[] = {
      {"NLingo=3", "NLingo=", 1, "3"},
      {"nlingo=  3 x", "NLINGO=", 1, "3 x"},
      {"NLingo =3", "NLingo=", 0, nullptr},
      {"NLingo=", "NLingo=", 0, ""},
      {"NLingo=   ", "NLingo=", 0, ""},
      {"LNG\tDSC=x", "LNG", 1, "\tDSC=x"},
      {"LN", "LNG", 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::strcpy(tfsbuf, c.line);
    EXPECT_EQ(tfskey(c.keyword), c.result);
    if (c.value == nullptr) {
      EXPECT_EQ(tfsval, nullptr);
    } else {
      ASSERT_NE(tfsval, nullptr);
      EXPECT_STREQ(tfsval, c.value);
    }
  }
}

TEST_F(TfscanTest, ShiftMatchesTwoPartKeywords) {
  std::strcpy(tfsbuf, "lng   DSC= Text here");
  ASSERT_EQ(tfskey("LNG"), 1);
  // The keyword and three spaces put tfsval at offset 6; the rest of the line moves down from
  // there to offset 0, so the next tfskey can match DSC= at the start.
  tfsshift();
  EXPECT_STREQ(tfsbuf, "DSC= Text here");
  ASSERT_EQ(tfskey("DSC="), 1);
  EXPECT_STREQ(tfsval, "Text here");
}

// A colon counts only when the path has no slash of either kind, and a path that ends in a
// separator has an empty tail.
TEST_F(TfscanTest, PathTail) {
  static const struct {
    const char* path;
    const char* tail;
  } cases[] = {
      {"NORVEX.CFG", "NORVEX.CFG"},
      {"C:NAME.CFG", "NAME.CFG"},
      {"C:\\DIR\\X.CFG", "X.CFG"},
      {"a/b\\c.cfg", "c.cfg"},
      {"a\\b/c.cfg", "c.cfg"},
      {"dir/", ""},
      {"C:", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_STREQ(pathtail(c.path), c.tail) << c.path;
}

TEST_F(TfscanTest, ReadsThroughALongDirectory) {
  // 67 characters of directory and a full 8.3 name: 79 characters, the most allowed.
  const std::string dir(66, 'd');
  fs::create_directory(dir);
  put(fs::path(dir) / "ABCDEFGH.CFG", "inside\r\n");
  const std::string wildcard = dir + "/ABCDEFGH.CFG";
  // The directory part of 67 plus the 13 bytes kept for a name and its NUL fill the 80-byte path
  // buffer exactly.
  ASSERT_EQ(wildcard.size(), 79u);
  ASSERT_EQ(tfscan(wildcard.c_str()), 1);
  EXPECT_EQ(tfsline(), kTfsNextFile);
  EXPECT_EQ(tfsline(), kTfsLine);
  EXPECT_STREQ(tfsbuf, "inside");
}

TEST_F(TfscanTest, StopEndsTheScanAndClosesTheFile) {
  put("A.CFG", "1\r\n2\r\n");
#ifdef _WIN32
  GTEST_SKIP() << "the open descriptors are counted in Linux's /proc/self/fd";
#endif
  const auto open_fds = [] {
    // The iterator's own descriptor is part of every count, so it cancels out when two counts are
    // compared.
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
  };
  const auto before = open_fds();
  ASSERT_EQ(tfscan("A.CFG"), 1);
  tfsline();
  ASSERT_EQ(tfsline(), kTfsLine);
  // The scan was stepped into kTfsLine first because that is the state in which tfsstop has a file
  // to close.
  tfsstop();
  EXPECT_EQ(tfsline(), kTfsIdle);
  EXPECT_EQ(open_fds(), before);

  // A new scan started from inside a file does not leave that file open.
  ASSERT_EQ(tfscan("A.CFG"), 1);
  tfsline();
  ASSERT_EQ(tfsline(), kTfsLine);
  ASSERT_EQ(tfscan("A.CFG"), 1);
  // The count is taken before the next tfsline, which would open the file again.
  EXPECT_EQ(open_fds(), before);
  EXPECT_EQ(tfsline(), kTfsNextFile);
  EXPECT_EQ(tfsline(), kTfsLine);
  EXPECT_STREQ(tfsbuf, "1");
}

// Each case breaks one of the two limits: 80 characters leave no room for the NUL, and a directory
// part of 68 plus 13 makes 81, although that wildcard itself is short enough.
TEST_F(TfscanDeathTest, PathTooLong) {
  static const struct {
    const char* what;
    std::string wildcard;
  } cases[] = {
      {"80 characters", std::string(80, 'x')},
      {"directory part of 68", std::string(67, 'd') + "/A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(tfscan(c.wildcard.c_str()), testing::ExitedWithCode(90), "TFSCAN:  Path too long:");
  }
}

TEST_F(TfscanDeathTest, FileThatCannotBeOpened) {
  put("GONE.CFG", "x\r\n");
  ASSERT_EQ(tfscan("GONE.CFG"), 1);
  // The file goes after tfscan has found it but before the second tfsline opens it, so the search
  // succeeds and the open fails.
  fs::remove("GONE.CFG");
  EXPECT_EQ(tfsline(), kTfsNextFile);
  EXPECT_EXIT(tfsline(), testing::ExitedWithCode(90), "TFSCAN: Cannot find \"GONE.CFG\" file");
}

// A read error is no end of the file: the lines after it would be lost.
long failing_read(int, void*, std::size_t) {
  errno = EIO;
  return -1;
}

TEST_F(TfscanDeathTest, ReadErrorEndsTheRun) {
  put("NORVEX.CFG", "NLingo=1\r\n");
  ASSERT_EQ(tfscan("NORVEX.CFG"), 1);
  EXPECT_EQ(tfsline(), kTfsNextFile);
  // Swapped in only now, as the next tfsline is the first step that reads. It must be reset below,
  // or later tests would read through it too.
  platform::file_ops().read = failing_read;
  EXPECT_EXIT(tfsline(), testing::ExitedWithCode(90), "TFSCAN: Cannot read \"NORVEX.CFG\" file");
  platform::reset_file_ops();
}

}  // namespace
}  // namespace msgfile
