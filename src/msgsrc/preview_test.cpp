#include "msgsrc/preview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "msgfile/langs.h"
#include "msgsrc/applyem.h"
#include "msgsrc/changes.h"
#include "msgsrc/optblock.h"
#include "msgsrc/testing_fixtures.h"
#include "platform/dos/cleanup.h"
#include "platform/dos/dosfile.h"
#include "util/runmode.h"

namespace msgsrc {
namespace {

namespace fs = std::filesystem;

using Snapshot = std::vector<std::pair<std::string, std::string>>;

class PreviewTest : public testing_support::RewriteTest {
 protected:
  // Every entry of the directory with its bytes.
  static Snapshot snapshot() {
    Snapshot out;
    for (const auto& e : fs::directory_iterator(".")) {
      const std::string name = e.path().filename().string();
      out.emplace_back(name, get(name));
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  // Two batches, as the driver applies them; the second batch reads what the
  // first one wrote (an other-type option keeps its label). The record holds
  // the text a value stands for: its CRs dropped, braces and tildes bare.
  static void two_batches() {
    setcnf("NAM001", "Mail");
    setcnf("SIZE", "30");
    applyem("MODINFO.MSG");
    setcnf("HLP001I", "screen {1}~\r\nlone\rCR\n");
    setcnf("NAM001", "Second batch: the option is changed again");
    applyem("MODINFO.MSG");
  }

  static std::vector<std::string> change_lines() {
    std::vector<std::string> out;
    for (const TextChange& c : text_changes()) {
      out.push_back(c.option + ":" + c.old_text + ">" + c.new_text + " " +
                    std::to_string(c.old_size) + ">" + std::to_string(c.new_size));
    }
    return out;
  }
};

constexpr const char* kSource =
    "\r\nNAM001 {Old} S 27\r\n\r\n"
    "\r\nSIZE {Width 25} N 3\r\n\r\n"
    "Note\r\n  HLP001I {} T\r\n";

TEST_F(PreviewTest, ADryRunComputesWhatTheRealRunWritesAndTouchesNothing) {
  put("NORVEX.CFG", "NLingo=1\r\nLNG=English/ANSI\r\n");
  put("MODINFO.MSG", kSource);
  const Snapshot before = snapshot();

  util::set_run_mode({.dry_run = true});
  two_batches();
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(preview_matches("MODINFO.MSG"), 0);
  const std::vector<std::string> dry = change_lines();
  EXPECT_EQ(dry,
            (std::vector<std::string>{"NAM001:Old>Mail 3>4", "SIZE:Width 25>Width 30 8>8",
                                      "NAM001:Mail>Second batch: the option is changed again 4>41",
                                      "HLP001I:>screen {1}~\nloneCR\n 0>19"}));

  // The real run over the same batches leaves the very bytes of the preview
  // and notes nothing more: no report reads it, and a long run would hold a
  // note for every option it changes.
  util::reset_run_mode();
  two_batches();
  EXPECT_EQ(preview_matches("MODINFO.MSG"), 1);
  EXPECT_EQ(change_lines(), dry);

  // Once written, a dry run of a batch that changes nothing matches the file,
  // compared as it is read: no preview is made.
  reset_preview();
  util::set_run_mode({.dry_run = true});
  const Snapshot written = snapshot();
  setcnf("NAM001", "Second batch: the option is changed again");
  applyem("MODINFO.MSG");
  EXPECT_EQ(preview(), nullptr);
  EXPECT_EQ(preview_matches("MODINFO.MSG"), 1);
  EXPECT_TRUE(text_changes().empty());
  EXPECT_EQ(snapshot(), written);
}

TEST_F(PreviewTest, ADryBatchAfterOneThatKeepsTheFileReadsTheFile) {
  put("NORVEX.CFG", "NLingo=1\r\nLNG=English/ANSI\r\n");
  const std::string written = "\r\nNAM001 {Old} S 27\r\n\r\n\r\nSIZE {Width 25} N 3\r\n\r\n";
  put("MODINFO.MSG", written);
  util::set_run_mode({.dry_run = true});
  setcnf("NAM001", "Old");
  applyem("MODINFO.MSG");
  EXPECT_EQ(preview(), nullptr);
  setcnf("SIZE", "30");
  applyem("MODINFO.MSG");
  ASSERT_NE(preview(), nullptr);
  EXPECT_EQ(preview_matches("MODINFO.MSG"), 0);
  EXPECT_EQ(change_lines(), std::vector<std::string>{"SIZE:Width 25>Width 30 8>8"});
  EXPECT_EQ(get("MODINFO.MSG"), written);

  // What the real run leaves is what the preview holds.
  util::reset_run_mode();
  reset_applyem();
  setcnf("NAM001", "Old");
  applyem("MODINFO.MSG");
  setcnf("SIZE", "30");
  applyem("MODINFO.MSG");
  EXPECT_EQ(preview_matches("MODINFO.MSG"), 1);
}

TEST_F(PreviewTest, NoFileNoPreview) {
  put("NORVEX.CFG", "NLingo=1\r\nLNG=English/ANSI\r\n");
  util::set_run_mode({.dry_run = true});
  setcnf("NAM001", "Mail");
  EXPECT_FALSE(applyem("MODINFO.MSG"));
  EXPECT_EQ(preview(), nullptr);
  EXPECT_EQ(preview_matches("MODINFO.MSG"), -1);
  EXPECT_EQ(snapshot().size(), 1u);
}

}  // namespace
}  // namespace msgsrc
