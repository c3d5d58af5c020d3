#include "platform/dos/dosappend.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/dos/dircache.h"
#include "platform/dos/fileseam.h"
#include "platform/dos/testing_tempdir.h"

namespace platform {
namespace {

class DosAppendTest : public testing_support::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    reset_dircache();
    reset_dos_append();
  }
  void TearDown() override {
    reset_file_ops();
    reset_dos_append();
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

// Lines go on the end with CR LF, into the file DOS rules name: the exact
// name, else one that differs only in case, else a new file as spelt. The
// name resolved when it was prepared is the one used later.
TEST_F(DosAppendTest, AppendsLinesToTheFileTheNameFinds) {
  static const struct {
    const char* existing;  // nullptr: none
    const char* written;
  } cases[] = {{nullptr, "CATASTRO.TXT"},
               {"CATASTRO.TXT", "CATASTRO.TXT"},
               {"catastro.txt", "catastro.txt"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.existing ? c.existing : "none");
    std::filesystem::remove("CATASTRO.TXT");
    std::filesystem::remove("catastro.txt");
    reset_dircache();
    reset_dos_append();
    if (c.existing) put(c.existing, "old\r\n");
    ASSERT_TRUE(dos_append_prepare("CATASTRO.TXT"));
    append("CATASTRO.TXT", "one\ntwo ");
    append("CATASTRO.TXT", "three\n");
    EXPECT_EQ(get(c.written), std::string(c.existing ? "old\r\n" : "") + "one\r\ntwo three\r\n");
    EXPECT_EQ(present("CATASTRO.TXT") + present("catastro.txt"), 1);
  }
}

TEST_F(DosAppendTest, AFileThatCannotBeOpenedGivesNoHandle) {
  std::filesystem::create_directory("CATASTRO.TXT");
  EXPECT_LT(dos_append_open("CATASTRO.TXT"), 0);
  file_ops().open = [](const char*, int, unsigned) { return -1; };
  EXPECT_LT(dos_append_open("OTHER.TXT"), 0);
}

}  // namespace
}  // namespace platform
