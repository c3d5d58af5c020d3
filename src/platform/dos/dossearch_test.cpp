#include "platform/dos/dossearch.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/dosfile.h"
#include "platform/dos/testing_tempdir.h"

namespace platform {
namespace {

class DosSearchTest : public testing_support::TempDirTest {
 protected:
  void TearDown() override {
    reset_dossearch();
    TempDirTest::TearDown();
  }

  // Every name the search reports, in order, on its own area.
  static std::vector<std::string> all(const char* pattern, int attr = 0) {
    Dta area;
    set_dta(&area);
    std::vector<std::string> names;
    for (bool ok = find_first(pattern, attr); ok; ok = find_next()) names.push_back(area.name);
    set_dta(nullptr);
    return names;
  }

  // The names a search on its own area says it left out as no DOS names.
  static std::vector<std::string> skipped(const char* pattern, int attr = 0) {
    Dta area;
    set_dta(&area);
    find_first(pattern, attr);
    set_dta(nullptr);
    return area.skipped;
  }

  using Names = std::vector<std::string>;
};

TEST_F(DosSearchTest, WildcardsPerNamePartAndExtension) {
  for (const char* n : {"galactic.mdf", "BANK.MDF", "Trade.Mdf", "old.dmd", "notes", "a.md",
                        "file.txt", "file1.txt", "fil.txt", "x.mdfx"}) {
    put(n, "x");
  }
  static const struct {
    const char* pattern;
    std::vector<std::string> want;
  } cases[] = {
      {"*.MDF", {"BANK.MDF", "GALACTIC.MDF", "TRADE.MDF"}},
      {"*.mdf", {"BANK.MDF", "GALACTIC.MDF", "TRADE.MDF"}},
      {"*.DMD", {"OLD.DMD"}},
      {"*", {"NOTES"}},  // no extension part: only names without one
      {"*.*",
       {"A.MD", "BANK.MDF", "FIL.TXT", "FILE.TXT", "FILE1.TXT", "GALACTIC.MDF", "NOTES", "OLD.DMD",
        "TRADE.MDF"}},
      {"FILE?.TXT", {"FILE.TXT", "FILE1.TXT"}},  // '?' also stands for the padding
      {"FIL?.TXT", {"FIL.TXT", "FILE.TXT"}},
      {"F*E.TXT", {"FIL.TXT", "FILE.TXT", "FILE1.TXT"}},  // '*' takes the rest of the part
      {"*.M?", {"A.MD"}},
      {"*.MD*", {"A.MD", "BANK.MDF", "GALACTIC.MDF", "TRADE.MDF"}},
      {"galactic.MDF", {"GALACTIC.MDF"}},
      {"NONE.MDF", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(all(c.pattern), c.want) << c.pattern;
}

TEST_F(DosSearchTest, NamesWithoutWildcardsMatchByTheirEntryForm) {
  if (case_blind()) GTEST_SKIP() << "a file system blind to case holds no case twins";
  // A pattern without wildcards is found by name, yet must match just what
  // comparing entry forms matches: parts cut to 8 and 3, "X." the same as "X".
  for (const char* n : {"notes", "Notes.", "longfile.txt", "a.b", "sp ace.txt"}) put(n, "x");
  std::filesystem::create_directory("DUP.TXT");
  put("dup.txt", "x");
  static const struct {
    const char* pattern;
    int attr;
    std::vector<std::string> want;
  } cases[] = {
      {"NOTES", 0, {"NOTES", "NOTES."}},
      {"notes.", 0, {"NOTES", "NOTES."}},
      {"LONGFILENAME.TXT", 0, {"LONGFILE.TXT"}},
      {"longfile.txtx", 0, {"LONGFILE.TXT"}},
      {"A.B.C", 0, {"A.B"}},
      {"SP ACE.TXT", 0, {}},
      {".TXT", 0, {}},
      // The directory sorts before its twin, which still stands for the name.
      {"DUP.TXT", 0, {"DUP.TXT"}},
      {"DUP.TXT", 0x10, {"DUP.TXT"}},
  };
  for (const auto& c : cases) EXPECT_EQ(all(c.pattern, c.attr), c.want) << c.pattern;
}

#ifndef _WIN32  // symbolic links, a FIFO and a name with a backslash
TEST_F(DosSearchTest, OrdinaryFilesOnlyFitting83) {
  put("good.mdf", "x");
  put(".hidden.mdf", "x");
  put("toolongname.mdf", "x");
  put("two.dots.mdf", "x");
  put("ext.mdff", "x");
  put("a\\b.mdf", "x");  // would read as a directory the DOS way
  put("sp ace.mdf", "x");
  std::filesystem::create_directory("dir.mdf");
  std::filesystem::create_symlink("good.mdf", "link.mdf");
  std::filesystem::create_symlink("missing", "dangle.mdf");
  std::filesystem::create_symlink("dir.mdf", "dirlink.mdf");
  ::mkfifo("pipe.mdf", 0600);
  EXPECT_EQ(all("*.MDF"), (Names{"GOOD.MDF", "LINK.MDF"}));
  EXPECT_EQ(all("*.MDF", 0x10), (Names{"DIR.MDF", "DIRLINK.MDF", "GOOD.MDF", "LINK.MDF"}));
  // The ordinary files left out for their names are said, as they stand on
  // disk; the hidden one, the fifo and the dangling link are not.
  const Names no_dos_names{"a\\b.mdf", "ext.mdff", "sp ace.mdf", "toolongname.mdf", "two.dots.mdf"};
  EXPECT_EQ(skipped("*.MDF"), no_dos_names);
  EXPECT_EQ(skipped("*.*"), no_dos_names);
  EXPECT_EQ(skipped("GOOD.MDF"), Names{});  // a search by name lists nothing
}
#endif

TEST_F(DosSearchTest, AscendingByteOrderOfTheUpperCaseNameAndOneEntryPerName) {
  put("b.mdf", "x");
  // Bytes above 7Fh sort after the letters; the name is made by the program's
  // own rule for them.
  ASSERT_EQ(dos_fclose(dos_fopen("\xE9t\xE9.mdf", "wb")), 0);
  put("_x.mdf", "x");
  put("a.mdf", "lower");
  put("A.MDF", "upper");
  put("Z9.MDF", "x");
  const Names names = all("*.MDF");
  EXPECT_EQ(names, (Names{"A.MDF", "B.MDF", "Z9.MDF", "_X.MDF", "\xE9T\xE9.MDF"}));
}

// A name's bytes are code page 437 wherever the system keeps names in another
// form: made by the program, found by it as the same bytes; on Windows the
// name on disk holds the code page's characters (81h is u with diaeresis,
// C9h a box corner).
TEST_F(DosSearchTest, NameBytesAboveAsciiComeBackAsTheyWent) {
  ASSERT_EQ(dos_fclose(dos_fopen("\x81\xC9.TXT", "wb")), 0);
  EXPECT_EQ(all("*.TXT"), Names{"\x81\xC9.TXT"});
  DosFile* f = dos_fopen("\x81\xC9.TXT", "rb");
  EXPECT_NE(f, nullptr);
  if (f != nullptr) dos_fclose(f);
#ifdef _WIN32
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(L"\u00FC\u2554.TXT")));
#endif
}

TEST_F(DosSearchTest, SearchesOnDifferentAreasInterleave) {
  for (const char* n : {"one.mdf", "two.mdf", "three.mdf", "one.ibm", "two.ibm"}) put(n, "x");
  Dta outer, inner, saved_default;
  set_dta(&outer);
  ASSERT_TRUE(find_first("*.MDF", 0));
  EXPECT_STREQ(outer.name, "ONE.MDF");
  set_dta(&inner);
  ASSERT_TRUE(find_first("ONE.IBM", 0));
  EXPECT_FALSE(find_next());
  set_dta(&outer);
  ASSERT_TRUE(find_next());
  EXPECT_STREQ(outer.name, "THREE.MDF");
  set_dta(&inner);
  ASSERT_TRUE(find_first("*.IBM", 0));
  set_dta(&outer);
  ASSERT_TRUE(find_next());
  EXPECT_STREQ(outer.name, "TWO.MDF");
  EXPECT_FALSE(find_next());
  EXPECT_FALSE(find_next());
  EXPECT_STREQ(inner.name, "ONE.IBM");
  EXPECT_EQ(get_dta(), &outer);
}

TEST_F(DosSearchTest, PatternsWithADirectory) {
  std::filesystem::create_directories("Host/Sub");
  put("Host/Sub/mod.mdf", "x");
  put("top.mdf", "x");
  EXPECT_EQ(all("HOST\\SUB\\*.MDF"), (Names{"MOD.MDF"}));
  EXPECT_EQ(all("host/sub/*.mdf"), (Names{"MOD.MDF"}));
  EXPECT_EQ(all(".\\*.MDF"), (Names{"TOP.MDF"}));
  EXPECT_EQ(all("NOHOST\\*.MDF"), Names{});
  EXPECT_EQ(all("C:*.MDF"), Names{});
  EXPECT_EQ(all("C:\\*.*"), Names{});
  EXPECT_EQ(all("HOST\\"), Names{});
  EXPECT_EQ(all(""), Names{});
}

#ifndef _WIN32  // POSIX time stamps and permission bits
TEST_F(DosSearchTest, FillsSizeAttributeDateAndTime) {
  put("data.ibm", std::string(1234, 'x'));
  std::tm when{};
  when.tm_year = 1995 - 1900;
  when.tm_mon = 2;
  when.tm_mday = 5;
  when.tm_hour = 14;
  when.tm_min = 7;
  when.tm_sec = 9;
  when.tm_isdst = -1;
  const timespec stamp[2] = {{std::mktime(&when), 0}, {std::mktime(&when), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, "data.ibm", stamp, 0), 0);
  ::chmod("data.ibm", 0444);
  Dta area;
  set_dta(&area);
  ASSERT_TRUE(find_first("DATA.IBM", 0));
  EXPECT_EQ(area.size, 1234u);
  EXPECT_EQ(area.date(), 7781);   // 5 March 1995
  EXPECT_EQ(area.time(), 28900);  // 14:07:08
  EXPECT_EQ(area.attr, 0x21);     // archive, read-only
  set_dta(nullptr);
}
#endif

}  // namespace
}  // namespace platform
