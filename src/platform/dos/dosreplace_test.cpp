#include "platform/dos/dosreplace.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/cleanup.h"
#include "platform/dos/dircache.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/fileseam.h"
#include "platform/dos/testing_tempdir.h"

namespace platform {
namespace {

using testing_support::TempDirTest;

class DosReplaceTest : public TempDirTest {
 protected:
  void TearDown() override {
    reset_file_ops();
    reset_cleanup();
    reset_dosfile();
    reset_dircache();
    TempDirTest::TearDown();
  }

  static ReplaceFault replace(const char* path, const std::string& bytes) {
    return dos_write_replacing(path, bytes.data(), bytes.size());
  }
};

std::vector<std::string> names() {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    out.push_back(e.path().filename().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The file number of name, 0 when there is none.
unsigned long long inode_of(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0 ? static_cast<unsigned long long>(st.st_ino) : 0;
}

bool scratch_left() {
  const std::vector<std::string> all = names();
  return std::any_of(all.begin(), all.end(),
                     [](const std::string& n) { return n.rfind("REPL", 0) == 0; });
}

#ifndef _WIN32  // POSIX permission bits
TEST_F(DosReplaceTest, ANewFileAndAReplacedOne) {
  EXPECT_EQ(replace("NEW.MCV", "first"), ReplaceFault::kNone);
  EXPECT_EQ(get("NEW.MCV"), "first");

  // Any case of the name is the file; its permission bits stay, and a reader
  // holding the old file (a second link here) keeps the old bytes whole.
  put("out.mcv", "old contents");
  ASSERT_EQ(::chmod("out.mcv", 0640), 0);
  ASSERT_EQ(::link("out.mcv", "reader"), 0);
  EXPECT_EQ(replace("OUT.MCV", "new"), ReplaceFault::kNone);
  EXPECT_EQ(get("out.mcv"), "new");
  EXPECT_EQ(get("reader"), "old contents");
  struct stat st;
  ASSERT_EQ(::stat("out.mcv", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(names(), (std::vector<std::string>{"NEW.MCV", "out.mcv", "reader"}));
}
#endif

TEST_F(DosReplaceTest, TakenScratchNamesAreSteppedAround) {
  put("REPL0000.$$$", "another run's");
  EXPECT_EQ(replace("X.MCV", "x"), ReplaceFault::kNone);
  EXPECT_EQ(get("REPL0000.$$$"), "another run's");
  EXPECT_EQ(names(), (std::vector<std::string>{"REPL0000.$$$", "X.MCV"}));
  for (int n = 1; n < 100; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "REPL%04d.$$$", n);
    put(name, "");
  }
  EXPECT_EQ(replace("X.MCV", "y"), ReplaceFault::kCreate);
  EXPECT_EQ(dos_errno(), EEXIST);
  EXPECT_EQ(get("X.MCV"), "x");
}

struct Faults {
  static long failing_write(int, const void*, std::size_t) {
    errno = ENOSPC;
    return -1;
  }
  // An ending that comes while the scratch file is being forced to disk: it
  // finds the file noted.
  static inline bool left_after_ending = true;
  static int ending_fsync(int) {
    remove_scratch_file();
    left_after_ending = scratch_left();
    errno = EIO;
    return -1;
  }
};

// A put leaves a file that holds the bytes already as it is (any case of the
// name is that file) and replaces any other whole.
TEST_F(DosReplaceTest, APutReplacesOnlyAFileThatDiffers) {
  static const struct {
    const char* what;
    const char* old;  // what stands under help.ibm; null: nothing
    PutOutcome outcome;
  } cases[] = {
      {"no file", nullptr, PutOutcome::kReplaced},
      {"the same bytes", "new text", PutOutcome::kKept},
      {"as many other bytes", "old text", PutOutcome::kReplaced},
      {"more bytes", "new text and more", PutOutcome::kReplaced},
      {"fewer bytes", "new", PutOutcome::kReplaced},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove("help.ibm");
    if (c.old != nullptr) put("help.ibm", c.old);
    [[maybe_unused]] const auto ino = inode_of("help.ibm");
    const std::string text = "new text";
    EXPECT_EQ(dos_put_replacing("HELP.IBM", text.data(), text.size()), c.outcome);
    EXPECT_EQ(names(), std::vector<std::string>{c.old != nullptr ? "help.ibm" : "HELP.IBM"});
    EXPECT_EQ(get(names().front()), text);
#ifndef _WIN32  // no file numbers there
    EXPECT_EQ(inode_of(names().front()) == ino, c.outcome == PutOutcome::kKept);
#endif
    std::filesystem::remove(names().front());
  }
  // Refused, or failed while writing: the old file stays, and no scratch file.
  put("HELP.IBM", "old");
  std::filesystem::create_directory("DIR.IBM");
  EXPECT_EQ(dos_put_replacing("DIR.IBM", "x", 1), PutOutcome::kRefused);
  EXPECT_EQ(dos_errno(), EISDIR);
  file_ops().write = Faults::failing_write;
  EXPECT_EQ(dos_put_replacing("HELP.IBM", "new", 3), PutOutcome::kFailed);
  reset_file_ops();
  EXPECT_EQ(get("HELP.IBM"), "old");
  EXPECT_EQ(names(), (std::vector<std::string>{"DIR.IBM", "HELP.IBM"}));
  // A directory that cannot be listed may hold the name in another case: no
  // new file is made beside it, but the file of the very name is replaced.
  reset_dircache();
  file_ops().opendir = [](const char*, FileStat*) -> void* {
    errno = EACCES;
    return nullptr;
  };
  EXPECT_EQ(dos_put_replacing("NEW.IBM", "x", 1), PutOutcome::kRefused);
  EXPECT_EQ(dos_errno(), EACCES);
  EXPECT_EQ(dos_put_replacing("HELP.IBM", "newer", 5), PutOutcome::kReplaced);
  reset_file_ops();
  EXPECT_EQ(get("HELP.IBM"), "newer");
  EXPECT_EQ(names(), (std::vector<std::string>{"DIR.IBM", "HELP.IBM"}));
}

TEST_F(DosReplaceTest, EveryFailureLeavesTheTargetAndNoScratchFile) {
  static const struct {
    const char* what;
    void (*arrange)();
    const char* target;
    ReplaceFault fault;
    int err;
  } cases[] = {
      {"missing directory", [] {}, "nodir\\X.MCV", ReplaceFault::kCreate, ENOENT},
      {"full disk", [] { file_ops().write = Faults::failing_write; }, "OLD.MCV",
       ReplaceFault::kWrite, ENOSPC},
      {"an ending during the sync", [] { file_ops().fsync = Faults::ending_fsync; }, "OLD.MCV",
       ReplaceFault::kWrite, EIO},
      {"a directory has the name", [] { std::filesystem::create_directory("DIR.MCV"); }, "DIR.MCV",
       ReplaceFault::kWrite, EISDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put("OLD.MCV", "old");
    c.arrange();
    EXPECT_EQ(replace(c.target, std::string(3 * kFileBufSize, 'n')), c.fault);
    EXPECT_EQ(dos_errno(), c.err);
    reset_file_ops();
    EXPECT_EQ(get("OLD.MCV"), "old");
    EXPECT_FALSE(scratch_left());
  }
  EXPECT_FALSE(Faults::left_after_ending);
}

}  // namespace
}  // namespace platform
