#include "msgfile/langs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "msgfile/tfscan.h"
#include "platform/dos/testing_tempdir.h"
#include "platform/pc/keyboard.h"

namespace msgfile {
namespace {

// Each test runs in a fresh directory of its own, with the table unloaded.
class LangsTest : public platform::testing_support::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    reset_tfscan();
    reset_langs();
  }
  void TearDown() override {
    reset_langs();
    reset_tfscan();
    TempDirTest::TearDown();
  }

  // Writes NORVEX.CFG from lines, with DOS line ends.
  static void config(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const auto& l : lines) bytes += l + "\r\n";
    put("NORVEX.CFG", bytes);
  }
  // A table of the given language names.
  static void load(const std::vector<std::string>& names) {
    std::vector<std::string> lines = {"NLingo=" + std::to_string(names.size())};
    for (const auto& n : names) lines.push_back("LNG=" + n);
    config(lines);
    reset_langs();
    loadlangs();
  }
};

using LangsDeathTest = LangsTest;

TEST_F(LangsTest, LoadsEveryField) {
  config({
      "LNG=Ignored/BEFORE",  // language lines before NLingo= are not looked at
      "; host configuration",
      "nlingo=3",
      "lng=English/ANSI",
      "LNG DSC=Text",
      "LNGEXT=ANS;TXT",
      "LNG  EDT= edit.exe /a",
      "LNGYES=Yes",
      "LNGNO=No",
      "LNG=",        // empty after a language: ignored
      "LNGFOO=bar",  // unknown keyword: ignored
      "LNG = French/IBM",
      "LNG DSC=" + std::string(60, 'd'),
      "LNGYES=" + std::string(20, 'y'),
      "NLingo=1",        // a second NLingo= line is ignored
      "  LNG=Indented",  // keywords count from the first column only
      "LNG=" + std::string(20, 'n'),
  });
  loadlangs();
  ASSERT_EQ(nlingo, 3);
  ASSERT_NE(langtab, nullptr);
  const Language& en = *langtab[0];
  EXPECT_STREQ(en.name, "English/ANSI");
  EXPECT_STREQ(en.dsc, "Text");
  EXPECT_STREQ(en.ext[0], "ANS");
  EXPECT_STREQ(en.ext[1], "TXT");
  EXPECT_STREQ(en.ext[2], "ANS");
  EXPECT_STREQ(en.edt, "edit.exe /a");
  EXPECT_STREQ(en.yes, "Yes");
  EXPECT_STREQ(en.no, "No");
  const Language& fr = *langtab[1];
  EXPECT_STREQ(fr.name, "French/IBM");
  EXPECT_EQ(std::string(fr.dsc), std::string(50, 'd'));
  EXPECT_EQ(std::string(fr.yes), std::string(12, 'y'));
  EXPECT_STREQ(fr.ext[0], "");
  EXPECT_STREQ(fr.edt, "");
  EXPECT_STREQ(fr.no, "");
  EXPECT_EQ(std::string(langtab[2]->name), std::string(15, 'n'));
  EXPECT_EQ(curlang, 0);

  // Only the first call reads the file.
  config({"NLingo=1", "LNG=Other"});
  loadlangs();
  EXPECT_EQ(nlingo, 3);
  EXPECT_STREQ(langtab[0]->name, "English/ANSI");
}

TEST_F(LangsTest, NlingoValue) {
  static const struct {
    const char* line;
    int count;
  } cases[] = {
      {"NLingo=2", 2},       {"NLINGO=2", 2},     {"NLingo=   +2", 2},
      {"NLingo=2 langs", 2}, {"NLingo=65538", 2},  // the low 16 bits of the value
      {"NLingo=-65534", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    config({c.line, "LNG=A", "LNG=B"});
    reset_langs();
    loadlangs();
    EXPECT_EQ(nlingo, c.count);
  }
}

TEST_F(LangsTest, LongLineContinuationIsIgnored) {
  // A line of more than 128 characters reaches the table in pieces; the
  // second piece here does not begin with "LNG" and changes nothing.
  config({"NLingo=1", "LNG=English", "LNGDSC=" + std::string(121, 'a') + "bbbLNG=X"});
  loadlangs();
  ASSERT_EQ(nlingo, 1);
  EXPECT_EQ(std::string(langtab[0]->dsc), std::string(50, 'a'));
}

TEST_F(LangsTest, ExtensionsSplit) {
  static const struct {
    const char* value;
    const char* ext[3];
  } cases[] = {
      {"A", {"A", "A", "A"}},
      {"A;B", {"A", "B", "A"}},
      {"ABCDEF,XY,Z,W", {"ABCD", "XY", "Z"}},
      {",,;", {"", "", ""}},
      {"; ,A\t ;B C", {"A", "B", "C"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    config({"NLingo=1", "LNG=English", std::string("LNGEXT=") + c.value});
    reset_langs();
    loadlangs();
    for (int i = 0; i < 3; ++i) EXPECT_STREQ(langtab[0]->ext[i], c.ext[i]) << i;
  }
}

TEST_F(LangsTest, FindLang) {
  load({"English/ANSI", "English/IBM", "Eng"});
  static const struct {
    const char* name;
    int index;
  } cases[] = {
      {"english/ansi", 0}, {"English/I", 1},     {"English", -1},  // two prefix matches
      {"ENG", 2},                                                  // exact beats prefixes
      {"French", -1},      {"English/IBMX", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(findlang(c.name), c.index) << c.name;
}

TEST_F(LangsTest, FindPattern) {
  static const struct {
    const char* pattern;
    const char* text;
    int result;
  } cases[] = {
      {"/", "French/RIP", 7}, {"ansi", "French/ANSI", 11},
      {"a-b", "xA, b!", 5},   {"a-b", "ab", 0},
      {"x-", "x", 0},         {"-", "ab  cd", 4},
      {"a-", "a..b", 3},      {"rip", "French/RI", 0},
      {"/", "", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(findpat(c.pattern, c.text), c.result) << c.pattern << " in " << c.text;
  }
}

TEST_F(LangsTest, Fallbacks) {
  static const struct {
    std::vector<std::string> names;
    int from;
    std::vector<int> sequence;  // up to and including the first 0
  } cases[] = {
      {{"English/ANSI", "French/ANSI", "French/IBM"}, 2, {1, 0}},
      {{"English/ANSI", "French/ANSI", "French/IBM"}, 1, {0}},
      {{"English/ANSI", "English/RIP", "French/RIP"}, 2, {1, 0}},
      {{"English/ANSI", "French/ANSI", "English/RIP", "French/RIP"}, 3, {1, 2, 0}},
      {{"English/ANSI", "Klingon"}, 1, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names.back() + " from " + std::to_string(c.from));
    load(c.names);
    fallbeg(c.from);
    std::vector<int> got;
    do {
      got.push_back(fallnext());
    } while (got.back() != 0 && got.size() < 5);
    EXPECT_EQ(got, c.sequence);
    EXPECT_EQ(fallnext(), 0);
  }
}

TEST_F(LangsTest, DerivedNames) {
  load({"English/ANSI", "French/RIP", "English/RIP", "Klingon"});
  EXPECT_EQ(ansilang(1), -1);  // French/ANSI is not configured
  EXPECT_EQ(englang(1), 2);
  EXPECT_EQ(ansilang(2), 0);
  EXPECT_EQ(englang(2), 2);
  EXPECT_EQ(ansilang(3), -1);
  EXPECT_EQ(englang(3), -1);
  // An index outside the table designates no language.
  EXPECT_EQ(ansilang(4), -1);
  EXPECT_EQ(englang(-1), -1);
}

TEST_F(LangsDeathTest, FaultsInTheFile) {
  static const struct {
    const char* what;
    std::vector<std::string> lines;
    const char* message;
  } cases[] = {
      {"no NLingo= line", {"LNG=English"}, "NORVEX.CFG IS MISSING THE \"NLingo=\" LINE"},
      {"blank before =",
       {"NLingo =1", "LNG=English"},
       "NORVEX.CFG IS MISSING THE \"NLingo=\" LINE"},
      {"empty NLingo=", {"NLingo=", "LNG=English"}, "NORVEX.CFG IS MISSING THE \"NLingo=\" LINE"},
      {"too many",
       {"NLingo=1", "LNG=English", "LNG=French"},
       "MORE THAN NLINGO \"LNG=\" LINES IN NORVEX.CFG"},
      {"detail first",
       {"NLingo=1", "LNG DSC=Text", "LNG=English"},
       "FIRST LNGXXX= OPTION IN NORVEX.CFG MUST BE LNG="},
      {"empty name first",
       {"NLingo=1", "LNG =", "LNG=English"},
       "FIRST LNGXXX= OPTION IN NORVEX.CFG MUST BE LNG="},
      {"languages before NLingo=",
       {"LNG=English", "LNG=French", "NLingo=2"},
       "LESS THAN NLINGO \"LNG=\" LINES IN NORVEX.CFG"},
      {"negative", {"NLingo=-1", "LNG=English"}, "NORVEX.CFG: NEGATIVE NLINGO VALUE \\(-1\\)"},
      {"negative in 16 bits", {"NLingo=40000"}, "NORVEX.CFG: NEGATIVE NLINGO VALUE \\(-25536\\)"},
      {"zero", {"NLingo=0"}, "There is not enough memory to continue\\."},
      {"no digits", {"NLingo=many", "LNG=English"}, "There is not enough memory to continue\\."},
      {"table beyond 64K",
       {"NLingo=9000", "LNG=English"},
       "There is not enough memory to continue\\."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    config(c.lines);
    EXPECT_EXIT(
        {
          // The out-of-memory ending waits for a key; give it one.
          const std::uint16_t key = 0x1C0D;
          platform::push_keys_for_tests(&key, 1);
          loadlangs();
        },
        testing::ExitedWithCode(90), c.message);
  }
}

TEST_F(LangsDeathTest, NoConfigurationFile) {
  EXPECT_EXIT(loadlangs(), testing::ExitedWithCode(90), "CANNOT FIND NORVEX.CFG");
}

}  // namespace
}  // namespace msgfile
