#include "platform/dos/dosappend.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>

#include "platform/dos/dircache.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/fileseam.h"
#include "platform/dos/testing_tempdir.h"

namespace platform {
namespace {

class DosAppendTest : public testing_support::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    reset_dircache();
  }
  void TearDown() override {
    reset_file_ops();
    reset_dircache();
    TempDirTest::TearDown();
  }
  static void append(const char* name, const char* text) {
    const int h = dos_append_open(name);
    ASSERT_GE(h, 0);
    dos_append_write(h, text, std::strlen(text));
    dos_append_close(h);
  }
};

// Lines go on the end with CR LF, into the file DOS rules name when it is
// opened: the exact name, else the first name in byte order that differs from
// it only in case, else a new file as spelt. A path with a directory part
// follows the same rules in that directory.
TEST_F(DosAppendTest, AppendsLinesToTheFileTheNameFinds) {
  if (case_blind()) GTEST_SKIP() << "a file system blind to case holds no case twins";
  static const struct {
    const char* name;
    const char* existing[2];  // nullptr: none
    const char* written;
  } cases[] = {{"CATASTRO.TXT", {}, "CATASTRO.TXT"},
               {"CATASTRO.TXT", {"CATASTRO.TXT"}, "CATASTRO.TXT"},
               {"CATASTRO.TXT", {"catastro.txt"}, "catastro.txt"},
               {"CATASTRO.TXT", {"catastro.txt", "CATASTRO.TXT"}, "CATASTRO.TXT"},
               {"CATASTRO.TXT", {"catastro.txt", "Catastro.txt"}, "Catastro.txt"},
               {"sub\\CATASTRO.TXT", {"sub/catastro.txt"}, "sub/catastro.txt"},
               {"sub/CATASTRO.TXT", {}, "sub/CATASTRO.TXT"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all("sub");
    for (const char* n : {"CATASTRO.TXT", "catastro.txt", "Catastro.txt"}) {
      std::filesystem::remove(n);
    }
    std::filesystem::create_directory("sub");
    reset_dircache();
    for (const char* e : c.existing) {
      if (e != nullptr) put(e, "old\r\n");
    }
    append(c.name, "one\ntwo ");
    append(c.name, "three\n");
    const bool had = c.existing[0] != nullptr;
    EXPECT_EQ(get(c.written), std::string(had ? "old\r\n" : "") + "one\r\ntwo three\r\n");
    // No twin under another spelling.
    const int before = (c.existing[0] != nullptr) + (c.existing[1] != nullptr);
    const std::filesystem::path dir = std::filesystem::path(c.written).parent_path();
    const auto entries =
        std::distance(std::filesystem::directory_iterator(dir.empty() ? "." : dir), {});
    EXPECT_EQ(entries, std::max(before, 1) + (dir.empty() ? 1 : 0));
  }
}

TEST_F(DosAppendTest, AFileThatCannotBeOpenedGivesNoHandle) {
  std::filesystem::create_directory("CATASTRO.TXT");
  EXPECT_LT(dos_append_open("CATASTRO.TXT"), 0);
  file_ops().open = [](const char*, int, unsigned) { return -1; };
  EXPECT_LT(dos_append_open("OTHER.TXT"), 0);
}

// Only a regular file of one name is appended to: a link planted under the
// name (even one to nothing, which would create its target elsewhere; or a
// hard link to a file elsewhere) and a FIFO, which would hold the run until
// someone read it, are refused and left as they are.
#ifndef _WIN32  // symbolic links and FIFOs
TEST_F(DosAppendTest, NoLinkAndNoFifoIsAppendedTo) {
  put("outside", "kept");
  static const struct {
    const char* name;
    void (*plant)(const char* name);
    int err;
  } cases[] = {
      {"LINK.TXT", [](const char* n) { ASSERT_EQ(::symlink("outside", n), 0); }, ELOOP},
      {"DANGLING.TXT", [](const char* n) { ASSERT_EQ(::symlink("nowhere", n), 0); }, ELOOP},
      {"HARD.TXT", [](const char* n) { ASSERT_EQ(::link("outside", n), 0); }, EMLINK},
      {"FIFO.TXT", [](const char* n) { ASSERT_EQ(::mkfifo(n, 0600), 0); }, kErrNotFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.plant(c.name);
    reset_dircache();
    EXPECT_LT(dos_append_open(c.name), 0);
    EXPECT_EQ(dos_errno(), c.err);
  }
  EXPECT_EQ(get("outside"), "kept");
  EXPECT_FALSE(present("nowhere"));
}
#endif

}  // namespace
}  // namespace platform
