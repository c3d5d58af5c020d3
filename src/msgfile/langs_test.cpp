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
      {"NLingo=2", 2},
      {"NLINGO=2", 2},
      {"NLingo=   +2", 2},
      {"NLingo=2 langs", 2},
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

// Each fault keeps its text on the screen; the summary line names the file
// and the line: the one at fault, the NLingo= line whose count the LNG= lines
// do not meet, or the last line for a line that is missing.
TEST_F(LangsDeathTest, FaultsInTheFile) {
  static const struct {
    const char* what;
    std::vector<std::string> lines;
    const char* message;
    int line;
  } cases[] = {
      {"no NLingo= line", {"LNG=English"}, "NORVEX.CFG IS MISSING THE \"NLingo=\" LINE", 1},
      {"blank before =",
       {"NLingo =1", "LNG=English"},
       "NORVEX.CFG IS MISSING THE \"NLingo=\" LINE",
       2},
      {"empty NLingo=",
       {"NLingo=", "LNG=English"},
       "NORVEX.CFG IS MISSING THE \"NLingo=\" LINE",
       2},
      {"too many",
       {"NLingo=1", "LNG=English", "LNG=French"},
       "MORE THAN NLINGO \"LNG=\" LINES IN NORVEX.CFG",
       3},
      {"detail first",
       {"NLingo=1", "LNG DSC=Text", "LNG=English"},
       "FIRST LNGXXX= OPTION IN NORVEX.CFG MUST BE LNG=",
       2},
      {"empty name first",
       {"NLingo=1", "LNG =", "LNG=English"},
       "FIRST LNGXXX= OPTION IN NORVEX.CFG MUST BE LNG=",
       2},
      {"languages before NLingo=",
       {"LNG=English", "LNG=French", "NLingo=2"},
       "LESS THAN NLINGO \"LNG=\" LINES IN NORVEX.CFG",
       3},
      {"a line longer than a piece counts once",
       {std::string(300, ';'), "NLingo=1"},
       "LESS THAN NLINGO \"LNG=\" LINES IN NORVEX.CFG",
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    config(c.lines);
    EXPECT_EXIT(loadlangs(), testing::ExitedWithCode(90),
                std::string(c.message) + ".*\nmodcat: error: NORVEX\\.CFG:" +
                    std::to_string(c.line) + ": " + c.message + " \\(");
  }
}

// A count of languages that is not a number from 1 to what the table can
// hold is a fault of the file, said with its line and value, never a want
// of memory.
TEST_F(LangsDeathTest, ACountOfLanguagesOutsideItsRangeIsAFaultOfTheFile) {
  static const char* const kValues[] = {"0",     "-1",    "+0",     "many", "-",          "40000",
                                        "65536", "65538", "-65534", "8192", "99999999999"};
  for (const char* value : kValues) {
    SCOPED_TRACE(value);
    config({"; languages", std::string("NLingo=") + value, "LNG=English"});
    std::string shown;  // the value as a pattern
    for (const char* p = value; *p != '\0'; ++p) {
      if (*p == '+') shown += '\\';
      shown += *p;
    }
    const std::string text =
        "NLINGO VALUE \"" + shown + "\" IS NOT A NUMBER OF LANGUAGES FROM 1 TO 8191";
    EXPECT_EXIT(loadlangs(), testing::ExitedWithCode(90),
                "NORVEX\\.CFG LINE 2: " + text + ".*\nmodcat: error: NORVEX\\.CFG:2: " + text +
                    " \\(logged");
  }
  // The largest count that fits is taken (and then wants its LNG= lines).
  config({"NLingo=8191", "LNG=English"});
  EXPECT_EXIT(loadlangs(), testing::ExitedWithCode(90), "LESS THAN NLINGO");
}

TEST_F(LangsDeathTest, NoConfigurationFile) {
  EXPECT_EXIT(loadlangs(), testing::ExitedWithCode(90), "CANNOT FIND NORVEX.CFG");
}

}  // namespace
}  // namespace msgfile
