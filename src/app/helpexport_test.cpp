// SAVE mode on compiled files made for one rule each: which base names are
// written, which texts count as empty, and that a help file is replaced whole.
#include "app/helpexport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/helpbuf.h"
#include "app/run_testing.h"
#include "msgfile/mcv_testing.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/fileseam.h"
#include "platform/dos/testing_env.h"
#include "platform/dos/testing_tempdir.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using msgfile::testing_support::Text;

constexpr int kFirstBase = 112;  // slot s: the base name at 5s + 112, then IBM, ANS, ASC
constexpr int kSlots = 200;

struct Slot {
  std::string base;
  std::string ibm, ans, asc;
};

// The texts of MODINFO.MCV with the slots from the first on.
std::string compiled(const std::vector<Slot>& slots) {
  // Every message SAVE mode reads is there, most of them empty.
  std::vector<Text> texts(kFirstBase + 5 * kSlots, std::string());
  for (std::size_t s = 0; s < slots.size(); ++s) {
    const std::size_t at = kFirstBase + 5 * s;
    texts[at] = slots[s].base;
    texts[at + 1] = slots[s].ibm;
    texts[at + 2] = slots[s].ans;
    texts[at + 3] = slots[s].asc;
  }
  return msgfile::testing_support::build1(texts).bytes;
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

class HelpExportTest : public platform::testing_support::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    platform::testing_support::unset_env("MCVPATH");
    reset_run();
  }
  void TearDown() override {
    platform::reset_file_ops();
    reset_run();
    TempDirTest::TearDown();
  }
  static void reset_run() { testing_support::reset_run_units(); }
  static int save() {
    static char helpbuf[kHelpBufSize];
    return export_help(helpbuf);
  }
};

// The compiled file names the files: only a plain DOS name of this directory
// is ever written, and the run's status says that some were not.
TEST_F(HelpExportTest, OnlyPlainDosNamesOfThisDirectoryAreWritten) {
  fs::create_directory("sub");
  const std::vector<std::string> unsafe = {"sub/X", "sub\\X", "..\\UP", ".HID",      "A.B", "W*",
                                           "C:X",   "TAB\tX", "",       "NINECHARS", "con", "Lpt1",
                                           "COM9",  "nul",    "AUX",    "prn"};
  // Next to the device names, and the longest name DOS has.
  const std::vector<std::string> safe = {"GOOD", "COM0", "LPT10", "CONSOLE", "EIGHTCHR"};
  std::vector<Slot> slots;
  for (const auto& base : safe) slots.push_back({base, "good help", "", ""});
  for (const auto& base : unsafe) slots.push_back({base, "bad help", "", ""});
  put("MODINFO.MCV", compiled(slots));
  EXPECT_EQ(save(), kNotAllSaved);
  EXPECT_EQ(get("GOOD.IBM"), "good help");
  EXPECT_EQ(names_in("."),
            (std::vector<std::string>{"COM0.IBM", "CONSOLE.IBM", "EIGHTCHR.IBM", "GOOD.IBM",
                                      "LPT10.IBM", "MODINFO.MCV", "sub"}));
  EXPECT_TRUE(fs::is_empty("sub"));
  EXPECT_FALSE(fs::exists(dir_.parent_path() / "UP.IBM"));
}

// Fewer than three characters count as no help screen, so no file is made
// (nor announced: the run is complete).
TEST_F(HelpExportTest, TextsShorterThanThreeCharactersAreNotSaved) {
  put("MODINFO.MCV", compiled({{"ONE", "ab", "abc", ""}, {"TWO", "", "\r\n\x1b", "xy"}}));
  EXPECT_EQ(save(), 0);
  EXPECT_EQ(names_in("."), (std::vector<std::string>{"MODINFO.MCV", "ONE.ANS", "TWO.ANS"}));
  EXPECT_EQ(get("ONE.ANS"), "abc");
  EXPECT_EQ(get("TWO.ANS"), "\r\n\x1b");
}

// An existing help file is replaced whole by a new one under its name: a
// longer old text leaves nothing behind, and a hard link planted under the
// name is not written through (its other name keeps the old text).
TEST_F(HelpExportTest, AnExistingHelpFileIsReplacedWhole) {
  put("KEEP.IBM", std::string(500, 'o'));
  fs::create_hard_link("KEEP.IBM", "other-link");
  put("MODINFO.MCV", compiled({{"KEEP", "new text", "", ""}}));
  EXPECT_EQ(save(), 0);
  EXPECT_EQ(get("KEEP.IBM"), "new text");
  EXPECT_EQ(get("other-link"), std::string(500, 'o'));
  EXPECT_EQ(names_in("."), (std::vector<std::string>{"KEEP.IBM", "MODINFO.MCV", "other-link"}));
}

namespace bytes_read {
long long total = 0;
long counting_read(int fd, void* buf, std::size_t n) {
  const long got = platform::real_file_ops().read(fd, buf, n);
  if (got > 0) total += got;
  return got;
}
}  // namespace bytes_read

// Each help text goes back to its slot's base name, and the texts run over
// many buffers of the reader: still each text is read from the file once
// (only the index at the end of the file comes twice).
TEST_F(HelpExportTest, EachTextOfTheCompiledFileIsReadOnce) {
  std::vector<Slot> slots;
  for (int s = 0; s < 20; ++s) {
    const std::string text(9000, static_cast<char>('a' + s));
    slots.push_back({"MOD" + std::to_string(s), text, text, text});
  }
  const std::string mcv = compiled(slots);
  put("MODINFO.MCV", mcv);
  bytes_read::total = 0;
  platform::file_ops().read = bytes_read::counting_read;
  EXPECT_EQ(save(), 0);
  EXPECT_EQ(get("MOD19.ASC"), std::string(9000, 't'));
  EXPECT_LT(bytes_read::total, static_cast<long long>(mcv.size() + mcv.size() / 20));
}

}  // namespace
}  // namespace app
