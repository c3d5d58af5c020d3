// Opening files by name where others may have planted something: the stream
// that replaces a whole file through a scratch file (dosreplace.h), the
// refusal of entries that are no regular files, and which symbolic links may
// be followed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/cleanup.h"
#include "platform/dos/dircache.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dosreplace.h"
#include "platform/dos/fileseam.h"
#include "platform/dos/testing_tempdir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDirTest;

// A user and group other than root's, for the tests that run as root.
constexpr unsigned kOther = 65534;

class DosOpenTest : public TempDirTest {
 protected:
  void TearDown() override {
    reset_file_ops();
    reset_dosfile();
    reset_cleanup();
    reset_dircache();
    TempDirTest::TearDown();
  }

  static std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(".")) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  static int replace_with(const char* name, const std::string& text) {
    DosFile* f = dos_freplace(name);
    if (f == nullptr) return -1;
    EXPECT_EQ(dos_fputs(text.c_str(), f), 0);
    return dos_fcommit(f);
  }
};

// The new file takes the name whole: the old one stays readable under it until
// then, its permission bits carry over, and a hard link planted under the name
// keeps the old contents instead of being written through.
#ifndef _WIN32  // POSIX permission bits
TEST_F(DosOpenTest, AReplacementTakesTheNameWholeAtCommit) {
  put("help.ibm", "an older and longer text");
  ::chmod("help.ibm", 0640);
  ASSERT_NO_THROW(std::filesystem::create_hard_link("help.ibm", "planted"));
  put("repl0000.$$$", "another run's");

  DosFile* f = dos_freplace("HELP.IBM");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(dos_fputs("new", f), 0);
  EXPECT_EQ(dos_fflush(f), 0);
  EXPECT_EQ(get("help.ibm"), "an older and longer text");
  EXPECT_EQ(get("REPL0001.$$$"), "new");  // the first free scratch name
  EXPECT_EQ(dos_fcommit(f), 0);

  EXPECT_EQ(get("help.ibm"), "new");
  EXPECT_EQ(get("planted"), "an older and longer text");
  EXPECT_EQ(get("repl0000.$$$"), "another run's");
  struct stat st;
  ASSERT_EQ(::stat("help.ibm", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(names(), (std::vector<std::string>{"help.ibm", "planted", "repl0000.$$$"}));

  EXPECT_EQ(replace_with("FRESH.ASC", "first"), 0);
  EXPECT_EQ(get("FRESH.ASC"), "first");
}
#endif

// A replacement that is not committed, or whose commit fails, leaves the old
// file as it was and no scratch file.
TEST_F(DosOpenTest, AReplacementDroppedOrFailedLeavesTheOldFile) {
  put("HELP.IBM", "old");
  DosFile* f = dos_freplace("HELP.IBM");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(dos_fputs("dropped", f), 0);
  EXPECT_EQ(dos_fclose(f), 0);
  EXPECT_EQ(names(), std::vector<std::string>{"HELP.IBM"});

  static const struct {
    const char* entry;
    const char* name;
    void (*fail)(FileOps& ops);
  } faults[] = {
      {"write", "HELP.IBM",
       [](FileOps& o) { o.write = [](int, const void*, std::size_t) -> long { return -1; }; }},
      {"close", "HELP.IBM", [](FileOps& o) { o.close = [](int fd) { return ::close(fd), -1; }; }},
      {"rename", "HELP.IBM",
       [](FileOps& o) { o.rename = [](const char*, const char*) { return -1; }; }},
      {"rename", "NEW.IBM",
       [](FileOps& o) { o.rename = [](const char*, const char*) { return -1; }; }},
  };
  for (const auto& c : faults) {
    SCOPED_TRACE(std::string(c.entry) + " " + c.name);
    f = dos_freplace(c.name);
    ASSERT_NE(f, nullptr);
    c.fail(file_ops());
    EXPECT_EQ(dos_fputs("new", f), 0);
    EXPECT_EQ(dos_fcommit(f), kEof);
    reset_file_ops();
    EXPECT_EQ(get("HELP.IBM"), "old");
    EXPECT_EQ(names(), std::vector<std::string>{"HELP.IBM"});
  }
}

// What is no regular file under the name is neither replaced nor followed.
#ifndef _WIN32  // symbolic links and FIFOs
TEST_F(DosOpenTest, AReplacementRefusesLinksDirectoriesAndFifos) {
  put("target", "keep");
  ASSERT_EQ(::symlink("target", "link.ans"), 0);
  ASSERT_EQ(::symlink("nowhere", "dangling.ans"), 0);
  fs::create_directory("DIR.ANS");
  ASSERT_EQ(::mkfifo("FIFO.ANS", 0600), 0);
  static const struct {
    const char* name;
    int err;
  } cases[] = {
      {"LINK.ANS", ELOOP}, {"dangling.ans", ELOOP}, {"DIR.ANS", EISDIR}, {"FIFO.ANS", kErrNotFile}};
  const std::vector<std::string> before = names();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dos_freplace(c.name), nullptr);
    EXPECT_EQ(dos_errno(), c.err);
  }
  EXPECT_EQ(names(), before);
  EXPECT_EQ(get("target"), "keep");
}
#endif

// Run as root, the new file keeps the old one's owner and group, so that its
// owner can still read a file of mode 0600. The rewrite's temporary file is
// made the same way.
#ifndef _WIN32  // POSIX owners and symbolic links
TEST_F(DosOpenTest, AReplacementKeepsTheOwnerWhereTheRunMay) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  put("OWNED.MSG", "theirs");
  ::chmod("OWNED.MSG", 0600);
  ASSERT_EQ(::chown("OWNED.MSG", kOther, kOther), 0);
  EXPECT_EQ(replace_with("OWNED.MSG", "new"), 0);
  DosFile* temp = dos_fcreate_excl("TEMP0000.$$$", "OWNED.MSG");
  ASSERT_NE(temp, nullptr);
  EXPECT_EQ(dos_fclose(temp), 0);
  for (const char* name : {"OWNED.MSG", "TEMP0000.$$$"}) {
    struct stat st;
    ASSERT_EQ(::stat(name, &st), 0);
    EXPECT_EQ(st.st_uid, kOther) << name;
    EXPECT_EQ(st.st_gid, kOther) << name;
    EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
  }
}
#endif

// Reading opens never wait on a FIFO (no writer would ever come) and take no
// device or directory for a file; the words say what the entry is.
#ifndef _WIN32  // symbolic links and FIFOs
TEST_F(DosOpenTest, OpensRefuseWhatIsNoRegularFileWithoutWaiting) {
  ASSERT_EQ(::mkfifo("PIPE.MSG", 0600), 0);
  ASSERT_EQ(::symlink("/dev/null", "NULL.CFG"), 0);
  fs::create_directory("DIR.MCV");
  static const struct {
    const char* name;
    int err;
    const char* words;
  } cases[] = {
      {"PIPE.MSG", kErrNotFile, "PIPE.MSG is a FIFO, not a file"},
      {"NULL.CFG", kErrNotFile, "NULL.CFG is a device, not a file"},
      {"DIR.MCV", EISDIR, "DIR.MCV is a directory"},
      {"GONE.MDF", ENOENT, "GONE.MDF: No such file or directory"},
  };
  for (const auto& c : cases) {
    for (const char* mode : {"rb", "rt"}) {
      SCOPED_TRACE(std::string(c.name) + " " + mode);
      EXPECT_EQ(dos_fopen(c.name, mode), nullptr);
      EXPECT_EQ(dos_errno(), c.err);
      EXPECT_EQ(dos_open_failure(c.name, dos_errno()), c.words);
    }
  }
  EXPECT_EQ(dos_open_failure("X.TXT", ELOOP), "X.TXT is a symbolic link");
}
#endif

// An open of a name as spelt stands in for the DOS lookup only where that
// lookup takes the very same entry: a regular file under exactly that name in
// the current directory. The rest is left to dos_fopen, which still finds it,
// also when the listing behind the guess has gone stale.
#ifndef _WIN32  // case twins, symbolic links and FIFOs
TEST_F(DosOpenTest, AnOpenAsSpeltTakesOnlyTheFileTheLookupWouldTake) {
  put("HELP.IBM", "upper");
  put("help.ans", "lower");
  fs::create_directory("HELP.ASC");
  ASSERT_EQ(::mkfifo("HELP.PIP", 0600), 0);
  ASSERT_EQ(::symlink("HELP.IBM", "LINK.IBM"), 0);
  ASSERT_EQ(::symlink("nowhere", "GONE.IBM"), 0);
  fs::create_directory("sub");
  put("sub/X.IBM", "x");
  ASSERT_NE(dir_listing(""), nullptr);
  ASSERT_EQ(dos_fopen("NONE.IBM", "rb"), nullptr);
  const auto spelt = [](const char* name) -> std::string {
    long long size = -1;
    DosFile* f = dos_fopen_spelt(name, &size);
    EXPECT_EQ(dos_errno(), ENOENT) << "left as it was";
    if (f == nullptr) return "<none>";
    char text[16] = {};
    EXPECT_EQ(static_cast<long long>(dos_fread(text, 1, sizeof text - 1, f)), size);
    EXPECT_EQ(dos_fclose(f), 0);
    return text;
  };
  static const struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"HELP.IBM", "upper"},    {"LINK.IBM", "upper"},  {"help.ans", "lower"},
      {"HELP.ANS", "<none>"},   {"HELP.ASC", "<none>"}, {"HELP.PIP", "<none>"},
      {"GONE.IBM", "<none>"},   {"NONE.IBM", "<none>"}, {"sub/X.IBM", "<none>"},
      {"SUB\\X.IBM", "<none>"}, {"", "<none>"},
  };
  for (const auto& c : cases) EXPECT_EQ(spelt(c.name), c.text) << c.name;
  // Behind the listing's back: the name now stands in another case only, and
  // a new one has come.
  fs::remove("HELP.IBM");
  put("help.ibm", "twin");
  put("NEW.IBM", "new");
  EXPECT_EQ(spelt("HELP.IBM"), "<none>");
  for (const auto& [name, text] : {std::pair{"HELP.IBM", "twin"}, std::pair{"NEW.IBM", "new"}}) {
    DosFile* f = dos_fopen(name, "rb");
    ASSERT_NE(f, nullptr) << name;
    char got[16] = {};
    dos_fread(got, 1, sizeof got - 1, f);
    EXPECT_STREQ(got, text);
    EXPECT_EQ(dos_fclose(f), 0);
  }
}
#endif

// A symbolic link is followed when the running user or root made it, as
// Linux's protected symbolic links have it; another user's link is not, and
// what it points to is told.
#ifndef _WIN32  // POSIX owners and symbolic links
TEST_F(DosOpenTest, OnlyLinksOfTheRunningUserOrRootAreTrusted) {
  put("file", "x");
  ASSERT_EQ(::symlink("file", "mine"), 0);
  std::string target;
  for (const char* name : {"file", "MINE", "missing"}) {
    EXPECT_EQ(dos_link_trusted(name, &target), 1) << name;
  }
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a link to another user";
  ASSERT_EQ(::symlink("/somewhere/else", "theirs"), 0);
  ASSERT_EQ(::lchown("theirs", kOther, kOther), 0);
  EXPECT_EQ(dos_link_trusted("THEIRS", &target), 0);
  EXPECT_EQ(target, "/somewhere/else");
}
#endif

}  // namespace
}  // namespace platform
