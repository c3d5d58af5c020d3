// The rewrite beside programs that do not take the run lock: a change they
// make to the message source while a run works on it is never lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "msgsrc/applyem.h"
#include "msgsrc/changes.h"
#include "msgsrc/testing_fixtures.h"
#include "platform/dos/fileseam.h"
#include "util/runmode.h"

namespace msgsrc {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

const char* const kSource = "\r\nA {x} T\r\n\r\n\r\nB {y} T\r\n\r\n";
const char* const kEdited = "\r\nA {x} T\r\n\r\n\r\nB {edited elsewhere} T\r\n\r\n";

std::string read_file(const fs::path& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Names files() {
  Names out;
  for (const auto& e : fs::directory_iterator(".")) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

void write_file(const char* name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

// What another program does to MODINFO.MSG.
void replace_it() {
  write_file("edit.new", kEdited);
  fs::rename("edit.new", "MODINFO.MSG");
}
void edit_in_place() { write_file("MODINFO.MSG", kEdited); }
void remove_it() { fs::remove("MODINFO.MSG"); }

// Runs the outside change once, when the rewrite creates its temporary file:
// after the batch has opened the source, before it swaps the new file in.
void (*outside)() = nullptr;
int open_then_outside(const char* path, int flags, unsigned mode) {
  const std::string p = path;
  if (outside != nullptr && p.find("TEMP") != std::string::npos) {
    outside();
    outside = nullptr;
  }
  return platform::real_file_ops().open(path, flags, mode);
}

using ApplyemOutsideTest = testing_support::RewriteTest;
using ApplyemOutsideDeathTest = ApplyemOutsideTest;

const struct {
  const char* what;
  void (*change)();
  const char* left;  // MODINFO.MSG afterwards: the other program's
} kChanges[] = {
    {"replaced", replace_it, kEdited},
    {"edited in place", edit_in_place, kEdited},
    {"removed", remove_it, nullptr},
};

TEST_F(ApplyemOutsideDeathTest, AChangeWhileTheBatchIsWrittenIsKept) {
  for (const auto& c : kChanges) {
    SCOPED_TRACE(c.what);
    put("NORVEX.CFG", "NLingo=1\r\nLNG=English/ANSI\r\n");
    put("MODINFO.MSG", kSource);
    outside = c.change;
    platform::file_ops().open = open_then_outside;
    EXPECT_EXIT(
        {
          setcnf("A", "this run's");
          applyem("MODINFO.MSG");
        },
        testing::ExitedWithCode(90),
        "APPLYEM: \"MODINFO.MSG\" WAS CHANGED BY ANOTHER PROGRAM DURING THE RUN");
    reset_all();
    const Names left = c.left != nullptr ? Names{"CATASTRO.TXT", "MODINFO.MSG", "NORVEX.CFG"}
                                         : Names{"CATASTRO.TXT", "NORVEX.CFG"};
    EXPECT_EQ(files(), left);  // the temporary file is gone
    EXPECT_EQ(read_file("MODINFO.MSG"), c.left != nullptr ? c.left : "");
    for (const std::string& name : files()) fs::remove(name);
  }
}

TEST_F(ApplyemOutsideDeathTest, AChangeBetweenBatchesEndsTheNextOne) {
  // An editor that loaded the file before the run and saves it now would
  // otherwise drop the first batch, and the run would carry on as if whole.
  // A first batch that leaves the file as it is must find it so too, and a
  // dry run of it reads the file again just as the real run does.
  const struct {
    const char* first;  // the first batch's text of A
    bool dry;
  } kRuns[] = {{"first batch", false}, {"x", false}, {"x", true}};
  for (const auto& run : kRuns) {
    for (const auto& c : kChanges) {
      SCOPED_TRACE(std::string(c.what) + ", first batch " + run.first + (run.dry ? ", dry" : ""));
      put("NORVEX.CFG", "NLingo=1\r\nLNG=English/ANSI\r\n");
      put("MODINFO.MSG", kSource);
      EXPECT_EXIT(
          {
            util::set_run_mode({.dry_run = run.dry, .crash_log = !run.dry});
            setcnf("A", run.first);
            applyem("MODINFO.MSG");
            c.change();
            setcnf("A", "second batch");
            applyem("MODINFO.MSG");
          },
          testing::ExitedWithCode(90),
          "APPLYEM: \"MODINFO.MSG\" WAS CHANGED BY ANOTHER PROGRAM DURING THE RUN");
      EXPECT_EQ(read_file("MODINFO.MSG"), c.left != nullptr ? c.left : "");
      const Names left = files();
      EXPECT_EQ(std::count_if(left.begin(), left.end(),
                              [](const std::string& n) { return n.rfind("TEMP", 0) == 0; }),
                0);
      for (const std::string& name : files()) fs::remove(name);
    }
  }
}

TEST_F(ApplyemOutsideTest, BatchesOfOneRunFollowEachOther) {
  put("NORVEX.CFG", "NLingo=1\r\nLNG=English/ANSI\r\n");
  put("MODINFO.MSG", kSource);
  for (const char* value : {"one", "two", "three"}) {
    setcnf("A", value);
    EXPECT_TRUE(applyem("MODINFO.MSG"));
  }
  EXPECT_EQ(read_file("MODINFO.MSG"), "\r\nA {three} T\r\n\r\n\r\nB {y} T\r\n\r\n");
}

}  // namespace
}  // namespace msgsrc
