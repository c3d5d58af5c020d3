// Build mode on small hosts, where one file shows one rule: which directory
// is a host, how much of a help file is stored, and which failures to open a
// help file count as a missing file.
#include "app/driver.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/helpbuf.h"
#include "app/run_testing.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/fileseam.h"
#include "platform/dos/testing_tempdir.h"
#include "util/warnings.h"

namespace app {
namespace {

std::string blocks(int n) {
  char id[12];
  std::snprintf(id, sizeof id, "%03d", n);
  const std::string s = id;
  return "\r\nNAM" + s + " {} S 27\r\n\r\n\r\nMOD" + s + " {} S 8\r\n\r\n\r\nHLP" + s +
         "I {} T\r\n\r\n\r\nHLP" + s + "A {} T\r\n\r\n\r\nHLP" + s + "C {} T\r\n\r\n";
}

// The text of an option's block in MODINFO.MSG ("" when it is empty).
std::string option_text(const std::string& msg, const std::string& name) {
  const std::size_t at = msg.find("\r\n" + name + " {");
  if (at == std::string::npos) return "<no block>";
  const std::size_t from = at + name.size() + 4;
  return msg.substr(from, msg.find('}', from) - from);
}

class DriverTest : public platform::testing_support::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    reset_run();
  }
  void TearDown() override {
    reset_run();
    TempDirTest::TearDown();
  }
  static void reset_run() { testing_support::reset_run_units(); }
  // A host of the given modules (M01.MDF...), with their blocks.
  static void host(int modules) {
    put("NORVEX.CFG", "NLingo=1\r\nLNG=English/ANSI\r\n");
    std::string msg;
    for (int n = 1; n <= modules; ++n) {
      char name[16];
      std::snprintf(name, sizeof name, "M%02d.MDF", n);
      put(name, "Module Name: Module " + std::to_string(n) + "\r\n");
      msg += blocks(n);
    }
    put("MODINFO.MSG", msg);
  }
  static int build() {
    static char helpbuf[kHelpBufSize];
    return build_mode(helpbuf);
  }
};

TEST_F(DriverTest, AHostHoldsEitherFileInAnyCase) {
  const struct {
    const char* file;
    bool host;
  } cases[] = {
      {nullptr, false},      {"NORVEX.CFG", true},      {"norvex.cfg", true},
      {"Modinfo.Msg", true}, {"NORVEX.CFG.OLD", false}, {"MODINFO.MCV", false},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(dir_ / "h");
    std::filesystem::create_directory(dir_ / "h");
    if (c.file != nullptr) put(dir_ / "h" / c.file, "");
    std::filesystem::current_path(dir_ / "h");
    EXPECT_EQ(is_host_directory(), c.host) << (c.file ? c.file : "an empty directory");
    std::filesystem::current_path(dir_);
  }
}

// The help buffer keeps a NUL after the text: a file of its size less one is
// stored whole, a longer one is cut to that (and a warning says so).
TEST_F(DriverTest, AHelpFileIsStoredUpToTheBuffersSizeLessOne) {
  host(2);
  put("M01.IBM", std::string(kHelpBufSize - 1, 'a'));
  put("M02.IBM", std::string(kHelpBufSize, 'b'));
  EXPECT_EXIT(
      {
        build();
        platform::exit_program(0);
      },
      ::testing::ExitedWithCode(0),
      "'M02.IBM' is 10240 bytes: only its first 10239 bytes were stored");
  const std::string msg = get("MODINFO.MSG");
  EXPECT_EQ(option_text(msg, "HLP001I"), std::string(kHelpBufSize - 1, 'a'));
  EXPECT_EQ(option_text(msg, "HLP002I"), std::string(kHelpBufSize - 1, 'b'));
  EXPECT_EQ(option_text(msg, "NAM002"), "Module 2");
}

// One buffer serves every help file in turn: a text ends where its own file
// (or its first NUL) does, whatever a longer one before it left there.
TEST_F(DriverTest, AHelpTextHoldsNothingOfTheOneReadBeforeIt) {
  host(2);
  put("M01.IBM", std::string(3000, 'a'));
  put("M01.ANS", "xy");
  put("M02.IBM", std::string("b\0cccc", 6));
  put("M02.ASC", std::string(kHelpBufSize + 5, 'd'));
  EXPECT_EQ(build(), 0);
  const std::string msg = get("MODINFO.MSG");
  const struct {
    const char* option;
    std::string text;
  } cases[] = {
      {"HLP001I", std::string(3000, 'a')},
      {"HLP001A", "xy"},
      {"HLP001C", ""},
      {"HLP002I", "b"},
      {"HLP002A", ""},
      {"HLP002C", std::string(kHelpBufSize - 1, 'd')},
  };
  for (const auto& c : cases) EXPECT_EQ(option_text(msg, c.option), c.text) << c.option;
}

// Which of a help file's case variants is read, and what comes of one that
// is no file: the upper-case spelling first, else the first in byte order;
// a name that stands for something else keeps the stored text.
#ifndef _WIN32  // case twins
TEST_F(DriverTest, TheHelpFileReadIsTheFirstOfItsCaseVariants) {
  const struct {
    const char* what;
    std::vector<std::pair<const char*, const char*>> files;  // a null text: a directory
    const char* text;
    const char* warning;
  } cases[] = {
      {"twins", {{"M01.IBM", "upper"}, {"m01.IBM", "mixed"}, {"m01.ibm", "lower"}}, "upper", ""},
      {"no upper-case one", {{"m01.ibm", "lower"}, {"m01.IBM", "mixed"}}, "mixed", ""},
      {"a directory before the file",
       {{"M01.IBM", nullptr}, {"m01.ibm", "lower"}},
       "stored",
       "M01.IBM is a directory"},
      {"only a directory", {{"m01.ibm", nullptr}}, "stored", "M01.IBM is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir_ / "h");
    std::filesystem::create_directory(dir_ / "h");
    std::filesystem::current_path(dir_ / "h");
    host(1);
    put("MODINFO.MSG", blocks(1).replace(blocks(1).find("HLP001I {}") + 9, 0, "stored"));
    for (const auto& [name, text] : c.files) {
      if (text == nullptr) {
        std::filesystem::create_directory(name);
      } else {
        put(name, text);
      }
    }
    EXPECT_EQ(build(), 0);
    EXPECT_EQ(option_text(get("MODINFO.MSG"), "HLP001I"), c.text);
    std::string said;
    for (const std::string& w : util::warnings_given()) said += w + "\n";
    EXPECT_NE(said.find(c.warning), std::string::npos) << said;
    std::filesystem::current_path(dir_);
    reset_run();
  }
}
#endif

int failed_open_errno = 0;
int open_failing_the_help(const char* path, int flags, unsigned mode) {
  const std::size_t n = std::strlen(path);
  if (n >= 7 && std::strcmp(path + n - 7, "M01.IBM") == 0) {
    errno = failed_open_errno;
    return -1;
  }
  return platform::real_file_ops().open(path, flags, mode);
}

// A help file the operator keeps from the program (no permission) is as good
// as missing; any other failure to open it must not pass for an empty help.
TEST_F(DriverTest, AHelpFileThatCannotBeOpenedIsMissingOnlyWhenKeptFromTheProgram) {
  host(1);
  put("M01.IBM", "help text\r\n");
  platform::file_ops().open = open_failing_the_help;
  for (const int err : {EACCES, EPERM}) {
    failed_open_errno = err;
    put("MODINFO.MSG", blocks(1));
    EXPECT_EQ(build(), 0);
    EXPECT_EQ(option_text(get("MODINFO.MSG"), "HLP001I"), "") << std::strerror(err);
    EXPECT_EQ(option_text(get("MODINFO.MSG"), "NAM001"), "Module 1");
    reset_run();
    platform::file_ops().open = open_failing_the_help;
  }
  failed_open_errno = EIO;
  put("MODINFO.MSG", blocks(1));
  EXPECT_EXIT(build(), ::testing::ExitedWithCode(90), "READ_HELP: CAN'T OPEN \"M01.IBM\"");
  EXPECT_EQ(get("MODINFO.MSG"), blocks(1)) << "a fatal run leaves the file as it was";
}

}  // namespace
}  // namespace app
