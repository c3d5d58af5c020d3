/*
 * Drives the reader with real files: builders make the bytes of a compiled file, put writes them
 * to a scratch directory, and the reader opens, reads and closes them. The reader, the language
 * table and the file operations keep global state, so the fixture resets them around each test,
 * and some loops call reset_mcv again between cases. Endings of the run are checked with
 * EXPECT_EXIT, which runs its statement in a child process: what the statement opens or changes
 * there does not reach the lines after it, while files and state prepared before it are seen by
 * the child.
 */
#include "msgfile/mcv.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "failure/fatal.h"
#include "failure/fatal_testing.h"
#include "msgfile/langs.h"
#include "msgfile/mcv_testing.h"
#include "msgfile/tfscan.h"
#include "platform/dos/fileseam.h"
#include "platform/dos/testing_env.h"
#include "platform/dos/testing_tempdir.h"

namespace msgfile {
namespace {

using namespace msgfile::testing_support;  // NOLINT: the file builders

// The text as a regular expression that matches it literally.
std::string literal(const std::string& s) {
  // Needed because EXPECT_EXIT takes its message as a regular expression: C:\X.MCV becomes
  // C:\\X\.MCV, so the backslash and the dot match only themselves.
  std::string out;
  for (char c : s) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

// Gives each test a fresh reader. MCVPATH is cached at its first use, so changing the environment
// has no effect until reset_mcv has also cleared the cache.
class McvTest : public platform::testing_support::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    platform::testing_support::unset_env("MCVPATH");
    reset_all();
  }
  void TearDown() override {
    // Remembered files are closed before the base class finishes with the directory they lie in.
    reset_all();
    platform::testing_support::unset_env("MCVPATH");
    TempDirTest::TearDown();
  }
  static void reset_all() {
    reset_mcv();
    reset_langs();
    reset_tfscan();
    platform::reset_file_ops();
  }
  // Configures the languages in the order given, so the first name becomes language 0, the last
  // resort of every fallback. Call it before mcvopen: the open builds lmap only when the language
  // table is already loaded.
  static void languages(const std::vector<std::string>& names) {
    std::string cfg = "NLingo=" + std::to_string(names.size()) + "\r\n";
    for (const auto& n : names) cfg += "LNG=" + n + "\r\n";
    put("NORVEX.CFG", cfg);
    loadlangs();
  }
  // Reads every message of the file named, the way SAVE mode does.
  static void read_all(const char* name, int count) {
    // If no step ends the run, this returns normally, and an EXPECT_EXIT around it then fails.
    inimsg(2048);
    MsgFile* mf = mcvopen(name);
    for (int n = 0; n < count; ++n) mcvtext(n);
    mcvclose(mf);
  }
};

using McvDeathTest = McvTest;

TEST_F(McvTest, OneLanguageTextsAndContext) {
  put("X.MCV", build1({"first", "", "last of all"}).bytes);
  inimsg(2048);
  MsgFile* mf = mcvopen("X.MCV");
  ASSERT_NE(mf, nullptr);
  EXPECT_EQ(mf->nlang, 1);
  EXPECT_EQ(mf->nmsgs, 3);
  // With one language no length table is loaded; a length is the difference of two neighbouring
  // pointers.
  EXPECT_EQ(mf->lens, nullptr);
  EXPECT_EQ(mf->lmap, nullptr);
  EXPECT_STREQ(mcvwhere(), "MSG:X.MCV/-1");
  // The last length comes from the extra pointer entry.
  EXPECT_STREQ(mcvtext(2), "last of all");
  // An empty text still has its NUL, so its length is 1 and it can be read; a length of 0 would
  // end the run.
  EXPECT_STREQ(mcvtext(1), "");
  EXPECT_STREQ(mcvtext(0), "first");
  EXPECT_EQ(mf->lastmsg, 0);
  EXPECT_STREQ(mcvwhere(), "MSG:X.MCV/0");
  mcvclose(mf);
  // Nothing refers to the closed record any more.
  EXPECT_EQ(mcvcur(), nullptr);
  EXPECT_STREQ(mcvwhere(), "");
  // Closing cleared the record's place in the history, so stepping back finds null and not a freed
  // record.
  mcvprev();
  EXPECT_EQ(mcvcur(), nullptr);
  mcvclose(nullptr);
}

TEST_F(McvTest, ContextIsCutTo29Characters) {
  // 28 characters: with "MSG:" before it the context already passes 29, so the cut falls inside
  // the directory name and neither the file name nor the message number is left.
  const std::string dir = "a-rather-long-directory-name";
  std::filesystem::create_directory(dir);
  put(dir + "/X.MCV", build1({"t"}).bytes);
  platform::testing_support::set_env("MCVPATH", dir.c_str());
  inimsg(16);
  MsgFile* mf = mcvopen("X.MCV");
  // The reader joins directory and name with a backslash and keeps that form in the record,
  // although the directory was created with a slash.
  EXPECT_STREQ(mf->name, (dir + "\\X.MCV").c_str());
  mcvtext(0);
  EXPECT_EQ(std::string(mcvwhere()), ("MSG:" + dir + "\\X.MCV/0").substr(0, 29));
  mcvclose(mf);
}

TEST_F(McvTest, McvpathIsReadOnceAndOnlyForBareNames) {
  std::filesystem::create_directories("msgs/sub");
  std::filesystem::create_directory("sub");
  put("msgs/A.MCV", build1({"from msgs"}).bytes);
  // The texts tell the files apart. This one would be read if MCVPATH were wrongly put before a
  // name that has its own directory, and the A.MCV written last if MCVPATH were ignored.
  put("msgs/sub/A.MCV", build1({"from msgs/sub"}).bytes);
  put("sub/A.MCV", build1({"from sub"}).bytes);
  put("A.MCV", build1({"from here"}).bytes);
  platform::testing_support::set_env("MCVPATH", "msgs");
  inimsg(64);
  MsgFile* a = mcvopen("A.MCV");
  EXPECT_STREQ(mcvtext(0), "from msgs");
  platform::testing_support::set_env("MCVPATH", "elsewhere");  // too late: read at the first open
  MsgFile* b = mcvopen("sub\\A.MCV");                          // a name with its own directory
  EXPECT_STREQ(b->name, "sub\\A.MCV");
  EXPECT_STREQ(mcvtext(0), "from sub");
  // Still opened under msgs, since the directory cached at the first open outlives the change of
  // the environment.
  MsgFile* c = mcvopen("A.MCV");
  EXPECT_STREQ(c->name, "msgs\\A.MCV");
  mcvclose(c);
  mcvclose(b);
  mcvclose(a);
}

TEST_F(McvDeathTest, McvpathForms) {
  static const struct {
    const char* env;  // nullptr: unset
    const char* name;
    const char* path;
  } cases[] = {
      {"C:\\MSGS", "MODINFO.MCV", "C:\\MSGS\\MODINFO.MCV"},
      {"C:\\MSGS\\", "MODINFO.MCV", "C:\\MSGS\\MODINFO.MCV"},
      {"D:", "MODINFO.MCV", "D:MODINFO.MCV"},
      {"C:\\MSGS", "A:X.MCV", "A:X.MCV"},
      {"C:\\MSGS", "SUB\\X.MCV", "SUB\\X.MCV"},
      {nullptr, "MODINFO.MCV", "MODINFO.MCV"},
      {"", "MODINFO.MCV", "MODINFO.MCV"},
      {"C:\\MSGS", "", "C:\\MSGS\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Makes the reader look at MCVPATH again; otherwise every case would use the directory cached
    // by the first.
    reset_mcv();
    if (c.env != nullptr) {
      platform::testing_support::set_env("MCVPATH", c.env);
    } else {
      platform::testing_support::unset_env("MCVPATH");
    }
    EXPECT_EQ(mcvpath(c.name), c.path);  // what is looked for before the open
    // The files named do not exist, so the open must end the run, and its message shows the path
    // that was really tried. A directory ending in a colon gets no backslash: "D:" gives
    // D:MODINFO.MCV, relative to that drive.
    EXPECT_EXIT(mcvopen(c.name), testing::ExitedWithCode(90),
                "CANNOT FIND \"" + literal(c.path) + "\"");
  }
}

TEST_F(McvDeathTest, LongMcvpathAndLongNames) {
  // The prefix is cut to 78 characters; the full path may be longer than any
  // fixed buffer would hold.
  platform::testing_support::set_env("MCVPATH", std::string(100, 'd').c_str());
  // The 78 characters kept, the backslash added and the NUL fill the reader's 80-byte directory
  // array exactly. With this 44-character name the path has 78 + 1 + 44 = 123 characters.
  const std::string name = std::string(40, 'n') + ".MCV";
  EXPECT_EXIT(mcvopen(name.c_str()), testing::ExitedWithCode(90),
              "CANNOT FIND \"" + std::string(78, 'd') + "\\\\" + std::string(40, 'n') + "\\.MCV\"");
}

TEST_F(McvTest, CutMarkerAtTheBufferSize) {
  const std::string big(3000, 'b');
  const std::string fits(2047, 'f');  // 2048 bytes with its NUL
  put("X.MCV", build1({big, fits, "short"}).bytes);
  inimsg(2048);
  MsgFile* mf = mcvopen("X.MCV");
  // The text takes 3001 bytes with its NUL. 2048 are read, then byte 2046 becomes '*' and byte
  // 2047 the NUL, which leaves 2046 letters and the marker.
  EXPECT_EQ(std::string(mcvtext(0)), std::string(2046, 'b') + "*");
  // Exactly 2048 bytes is not longer than the buffer, so this text comes back whole and unmarked.
  EXPECT_EQ(std::string(mcvtext(1)), fits);
  EXPECT_EQ(std::string(mcvtext(2)), "short");
  // A smaller size changes nothing; a larger one keeps the text and lifts the cut.
  inimsg(100);
  char* text = mcvtext(0);
  // The text must be used before the next inimsg or read, as all texts share one buffer.
  EXPECT_EQ(std::string(text).size(), 2046u + 1);
  inimsg(4000);
  EXPECT_EQ(std::string(mcvtext(2)), "short");
  // 3001 bytes now fit in 4000, so the same message is no longer cut.
  EXPECT_EQ(std::string(mcvtext(0)), big);
  mcvclose(mf);
}

// File languages of the fallback tests, in file order, and their messages.
const std::vector<std::string> kFileLangs = {
    "English/ANSI",     "English/IBM", "German/ANSI",
    "german/ibm",        // designates German/IBM; the later one wins
    "Klingonklingonkl",  // 16 characters: too long, skipped
    "Klingon",           // not configured, skipped
    "English/ANSI",      // the first configured one, not in place 0
    "German/IBM"};
// One row for each message, with columns in the order of kFileLangs. A std::nullopt, or a column
// missing at the end of a row, has length 0 and makes the reader fall back, whereas "" is a text
// that may be chosen. The columns "old" to "z" must not be chosen: "old" is replaced by the later
// German/IBM, and the others map to no configured language.
const std::vector<std::vector<Text>> kMsgs = {
    {"en-ansi", "en-ibm", "de-ansi", "old", "x", "y", "z", "de-ibm"},
    {"en-ansi", "en-ibm", "de-ansi", "old", "x", "y", "z", std::nullopt},
    {"en-ansi", "en-ibm", std::nullopt, "old", "x", "y", "z", std::nullopt},
    {"en-ansi", std::nullopt, std::nullopt, "old", "x", "y", "z", ""},  // "" has length 1
    {std::nullopt, "en-ibm", std::nullopt, std::nullopt, "x", "y", "z", "de-ibm"},
    {std::nullopt, std::nullopt, std::nullopt, "old"},
};

TEST_F(McvTest, LanguageFallback) {
  // German/IBM falls back to German/ANSI, then English/IBM, then language 0;
  // Dutch/IBM, absent from the file, has no ANSI variant configured.
  languages({"English/ANSI", "German/IBM", "German/ANSI", "English/IBM", "Dutch/IBM"});
  put("L.MCV", build(kFileLangs, kMsgs).bytes);
  inimsg(64);
  MsgFile* mf = mcvopen("L.MCV");
  ASSERT_NE(mf->lmap, nullptr);
  // Indexed by configured language. German/IBM matches file languages 3 and 7, and the later match
  // overwrites the earlier. English/ANSI at place 6 is refused because only file language 0 may
  // stand for configured language 0. Dutch/IBM keeps the initial 0, which for any language but the
  // first means absent.
  EXPECT_EQ(std::vector<int>(mf->lmap, mf->lmap + 5), (std::vector<int>{0, 7, 2, 1, 0}));
  static const struct {
    int lang, msg;
    const char* text;
    int filelang;
  } cases[] = {
      {1, 0, "de-ibm", 7},  {1, 1, "de-ansi", 2}, {1, 2, "en-ibm", 1}, {1, 3, "", 7},
      {1, 4, "de-ibm", 7},  {3, 3, "en-ansi", 0}, {4, 0, "en-ibm", 1}, {2, 2, "en-ansi", 0},
      {0, 0, "en-ansi", 0}, {0, 3, "en-ansi", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "language " << c.lang << " message " << c.msg);
    // The language is looked up at each read, so it can change while the file stays open.
    curlang = static_cast<std::int16_t>(c.lang);
    // The text's place is the message's pointer plus the lengths of the languages before it. For
    // language 1, message 0, that is 8 + 7 + 8 + 4 + 2 + 2 + 2 = 33 bytes, each length counting
    // its NUL.
    EXPECT_STREQ(mcvtext(c.msg), c.text);
    EXPECT_EQ(mcvlang(), c.filelang);
  }
  curlang = 0;
  mcvclose(mf);
}

TEST_F(McvDeathTest, EmptyChosenTextEndsTheRunNamingItsLanguage) {
  languages({"English/ANSI", "German/IBM", "German/ANSI", "English/IBM"});
  put("L.MCV", build(kFileLangs, kMsgs).bytes);
  inimsg(64);
  // Left open on purpose of the fixture: reset_mcv finds the record in the history and releases
  // it.
  mcvopen("L.MCV");
  // Language 0 is read whatever its length, and a length of 0 cannot be read.
  EXPECT_EXIT(mcvtext(4), testing::ExitedWithCode(90),
              "CANNOT READ MESSAGE NUMBER 4 \\(LANGUAGE 0\\) IN L\\.MCV");
  // German/IBM, German/ANSI and English/IBM are all empty in message 5, so the search ends at
  // language 0. The message names the file language finally chosen, not the configured one.
  curlang = 1;
  EXPECT_EXIT(mcvtext(5), testing::ExitedWithCode(90),
              "CANNOT READ MESSAGE NUMBER 5 \\(LANGUAGE 0\\) IN L\\.MCV");
  curlang = 0;
}

TEST_F(McvTest, WithoutLanguageTableTheFirstLanguageIsRead) {
  put("L.MCV", build(kFileLangs, kMsgs).bytes);
  inimsg(64);
  MsgFile* mf = mcvopen("L.MCV");
  // Without a map the reader takes the first length of the message's row and the pointer itself as
  // the place, with no fallback.
  EXPECT_EQ(mf->lmap, nullptr);
  EXPECT_STREQ(mcvtext(0), "en-ansi");
  EXPECT_STREQ(mcvtext(3), "en-ansi");
  mcvclose(mf);
}

TEST_F(McvTest, HistoryOfCurrentFiles) {
  put("A.MCV", build1({"a"}).bytes);
  put("B.MCV", build1({"b"}).bytes);
  inimsg(8);
  MsgFile* a = mcvopen("A.MCV");
  MsgFile* b = mcvopen("B.MCV");
  EXPECT_STREQ(mcvtext(0), "b");
  mcvprev();
  EXPECT_EQ(mcvcur(), a);
  EXPECT_STREQ(mcvtext(0), "a");
  mcvsetcur(b);
  // Making a file current resets its last message to -1, even though message 0 of this file was
  // read before.
  EXPECT_STREQ(mcvwhere(), "MSG:B.MCV/-1");
  // Closing a file that is not current leaves the current one.
  mcvclose(a);
  EXPECT_EQ(mcvcur(), b);
  mcvprev();  // a's place in the history was cleared
  EXPECT_EQ(mcvcur(), nullptr);
  // After the step back neither the history nor the current pointer holds b, so reset_mcv could
  // not release it; it must be closed here.
  mcvclose(b);
  // Eleven pushes: the oldest drops out, entry 9 stays after going back.
  MsgFile* recs[11];
  for (auto& r : recs) {
    r = mcvopen("A.MCV");
  }
  // The history holds records 10 down to 1. Each step moves the entries forward by one but leaves
  // the last slot as it is, so nine steps reach record 1 and further steps find it again.
  for (int i = 0; i < 9; ++i) mcvprev();
  EXPECT_EQ(mcvcur(), recs[1]);
  mcvprev();
  EXPECT_EQ(mcvcur(), recs[1]);
  // Records no longer in the history are released only here. Closing record 1 clears every slot
  // that repeats it, so it is not freed twice by the later reset.
  for (auto* r : recs) mcvclose(r);
}

TEST_F(McvTest, FgetszCases) {
  static const struct {
    std::string bytes;
    int cap;
    int result;
    const char* text;
    long long pos;  // where the file stays
  } cases[] = {
      {std::string("abc\0def", 7), 16, 1, "abc", 4},
      {std::string("\0", 1), 16, 1, "", 1},
      {"abc", 16, 0, "abc", 3},  // the end of the file
      {std::string("abcdefgh\0", 9), 4, 0, "abc", 4},
      {std::string("abc\0", 4), 4, 1, "abc", 4},
      {"", 4, 0, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    put("S.BIN", c.bytes);
    platform::DosFile* f = platform::dos_fopen("S.BIN", "rb");
    ASSERT_NE(f, nullptr);
    char buf[16];
    EXPECT_EQ(fgetsz(buf, c.cap, f), c.result);
    EXPECT_STREQ(buf, c.text);
    // The position matters to callers that skip the rest of a long name. With capacity 4,
    // "abcdefgh" has four bytes consumed though only "abc" is kept: the "d" gives way to the NUL.
    // For "abc" and its NUL the end is noticed before the capacity, so the string counts as whole.
    EXPECT_EQ(platform::dos_ftell(f), c.pos);
    platform::dos_fclose(f);
  }
}

// A damaged file, or a read that must fail, the message it ends with, and the
// byte the summary line names (the field or entry at fault; -1: either of two).
struct Damage {
  const char* what;
  std::function<void(Mcv&)> damage;
  // A regular expression, so parentheses and dots in it are escaped.
  std::string message;
  // Worked out from the damaged bytes, since the damage can move the place to be named.
  std::function<long long(const Mcv&)> byte;
};

// A negative f gives a byte before the trailer.
long long field(const Mcv& m, int f) { return static_cast<long long>(m.trailer()) + f; }
long long entry(const Mcv& m, int msgno) { return m.ptroff + 4LL * msgno; }
// Follows the message's pointer as stored in the bytes, which gives the start of its text in file
// language 0.
long long text(const Mcv& m, int msgno) {
  return get_le32(reinterpret_cast<const unsigned char*>(m.bytes.data()) + entry(m, msgno));
}

TEST_F(McvDeathTest, DamagedFilesEndTheRun) {
  const auto at = [](long long byte) { return [byte](const Mcv&) { return byte; }; };
  const auto at_field = [](int f) { return [f](const Mcv& m) { return field(m, f); }; };
  // A table offset outside the data is blamed on its trailer field, while one inside is named
  // itself: 8 bytes before the trailer is a valid place, but the 4 pointers need 16. The count
  // 16383 is refused because 16384 pointers of 4 bytes take 65536 bytes, one more than a 16-bit
  // size can hold. A length cut to 2 makes "zero" end in "e", so the byte named is the text's
  // second.
  const std::vector<Damage> cases = {
      {"empty file", [](Mcv& m) { m.bytes.clear(); }, "CANNOT READ \"D\\.MCV\" VARIABLES", at(0)},
      {"shorter than a trailer", [](Mcv& m) { m.bytes.resize(15); },
       "CANNOT READ \"D\\.MCV\" VARIABLES", at(0)},
      {"negative languages", [](Mcv& m) { m.set_counts(-1, 3); },
       "IMPOSSIBLE COUNTS \\(-1 LANGUAGES, 3 MESSAGES\\) IN \"D\\.MCV\"", at_field(kTrailerNlang)},
      {"negative messages", [](Mcv& m) { m.set_counts(2, -2); },
       "IMPOSSIBLE COUNTS \\(2 LANGUAGES, -2 MESSAGES\\)", at_field(kTrailerNlang)},
      {"pointer array over one allocation", [](Mcv& m) { m.set_counts(1, 16383); },
       "IMPOSSIBLE COUNTS \\(1 LANGUAGES, 16383 MESSAGES\\)", at_field(kTrailerNlang)},
      {"largest count, tables not there", [](Mcv& m) { m.set_counts(2, kMaxMessages); },
       "CANNOT READ \"D\\.MCV\" POINTER ARRAY", [](const Mcv& m) { return entry(m, 0); }},
      {"language names beyond the end", [](Mcv& m) { m.set_trailer(kTrailerLangOff, 1 << 20); },
       "CANNOT READ \"D\\.MCV\" VARIABLES", at_field(kTrailerLangOff)},
      {"negative language offset", [](Mcv& m) { m.set_trailer(kTrailerLangOff, -5); },
       "CANNOT READ \"D\\.MCV\" VARIABLES", at_field(kTrailerLangOff)},
      {"pointer array beyond the end", [](Mcv& m) { m.set_trailer(kTrailerPtrOff, 1 << 20); },
       "CANNOT READ \"D\\.MCV\" POINTER ARRAY", at_field(kTrailerPtrOff)},
      {"pointer array into the trailer",
       [](Mcv& m) { m.set_trailer(kTrailerPtrOff, static_cast<std::int32_t>(m.trailer() - 8)); },
       "CANNOT READ \"D\\.MCV\" POINTER ARRAY", [](const Mcv& m) { return field(m, -8); }},
      {"negative pointer array offset", [](Mcv& m) { m.set_trailer(kTrailerPtrOff, -1); },
       "CANNOT READ \"D\\.MCV\" POINTER ARRAY", at_field(kTrailerPtrOff)},
      {"length table beyond the end", [](Mcv& m) { m.set_trailer(kTrailerLenOff, 0x7FFFFFF0); },
       "CANNOT READ \"D\\.MCV\" LENGTH TABLE", at_field(kTrailerLenOff)},
      {"more messages than the tables hold", [](Mcv& m) { m.set_counts(2, 4); },
       "CANNOT READ \"D\\.MCV\" (POINTER ARRAY|LENGTH TABLE)", at(-1)},
      {"text pointer beyond the end", [](Mcv& m) { put32(m.bytes, m.ptroff + 4, 1 << 20); },
       "MESSAGE NUMBER 1 \\(LANGUAGE 0\\) LIES OUTSIDE D\\.MCV",
       [](const Mcv& m) { return entry(m, 1); }},
      {"negative text pointer", [](Mcv& m) { put32(m.bytes, m.ptroff, -100); },
       "MESSAGE NUMBER 0 \\(LANGUAGE 0\\) LIES OUTSIDE D\\.MCV",
       [](const Mcv& m) { return entry(m, 0); }},
      {"length beyond the end", [](Mcv& m) { put16(m.bytes, m.lenoff + 8, 0xFFFF); },
       "MESSAGE NUMBER 2 \\(LANGUAGE 0\\) LIES OUTSIDE D\\.MCV",
       [](const Mcv& m) { return entry(m, 2); }},
      {"text without its end", [](Mcv& m) { put16(m.bytes, m.lenoff, 2); },
       "MESSAGE NUMBER 0 \\(LANGUAGE 0\\) HAS NO END IN D\\.MCV",
       [](const Mcv& m) { return text(m, 0) + 1; }},
      {"text of length 0", [](Mcv& m) { put16(m.bytes, m.lenoff + 4, 0); },
       "CANNOT READ MESSAGE NUMBER 1 \\(LANGUAGE 0\\) IN D\\.MCV",
       [](const Mcv& m) { return text(m, 1); }},
  };
  // Two languages, so that the length table is loaded and can be damaged too. Its entry for
  // message n and language l is number 2n + l, two bytes each: offset 8 is message 2, language 0.
  const Mcv good = build({"English/ANSI", "Deutsch"}, {{"zero", "null"}, {"one", "eins"}, {"two"}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Mcv m = good;
    c.damage(m);
    put("D.MCV", m.bytes);
    reset_mcv();
    const long long byte = c.byte(m);
    const std::string place =
        "D\\.MCV: byte " + (byte >= 0 ? std::to_string(byte) : std::string("[0-9]+")) + ": ";
    // The full message comes first, then the summary line with the file and byte.
    EXPECT_EXIT(read_all("D.MCV", 3), testing::ExitedWithCode(90),
                c.message + ".*\nmodcat: error: " + place);
  }
}

// The place of the last text read, for an ending that text causes (a base
// name too long for a file name).
TEST_F(McvTest, TheLastTextReadNamesItsPlace) {
  const Mcv m = build1({"first", "second"});
  put("X.MCV", m.bytes);
  inimsg(64);
  EXPECT_EQ(mcvplace().file, nullptr);
  MsgFile* mf = mcvopen("X.MCV");
  mcvtext(1);
  // The file name belongs to the open record, so the place may be used only until mcvclose.
  const failure::FaultPlace at = mcvplace();
  EXPECT_STREQ(at.file, "X.MCV");
  EXPECT_EQ(at.offset, text(m, 1));
  mcvclose(mf);
  EXPECT_EQ(mcvplace().file, nullptr);
}

TEST_F(McvDeathTest, TruncatedFilesEndTheRun) {
  const Mcv good = build({"English/ANSI", "Deutsch"}, {{"zero", "null"}, {"one", "eins"}, {"two"}});
  // A shortened file of 16 bytes or more still yields a trailer, made of whatever its last 16
  // bytes are. Which check stops it depends on those bytes, hence the choice of messages below.
  for (std::size_t len = 0; len < good.bytes.size(); len += 3) {
    SCOPED_TRACE(len);
    put("T.MCV", good.bytes.substr(0, len));
    reset_mcv();
    EXPECT_EXIT(read_all("T.MCV", 3), testing::ExitedWithCode(90),
                "(CANNOT READ|IMPOSSIBLE COUNTS|TOO MANY|LIES OUTSIDE|HAS NO END|OUT OF RANGE).*"
                "T\\.MCV");
  }
}

TEST_F(McvDeathTest, ReaderMisuseAndMissingFiles) {
  put("X.MCV", build1({"a", "b"}).bytes);
  EXPECT_EXIT(mcvopen("NONE.MCV"), testing::ExitedWithCode(90), "CANNOT FIND \"NONE\\.MCV\"");
  // Opening needs no text buffer; the first read is what asks for it.
  EXPECT_EXIT(
      {
        mcvopen("X.MCV");
        mcvtext(0);
      },
      testing::ExitedWithCode(90), "INIMSG NOT CALLED");
  inimsg(16);
  MsgFile* mf = mcvopen("X.MCV");
  EXPECT_EXIT(mcvtext(2), testing::ExitedWithCode(90), "MESSAGE NUMBER 2 OUT OF RANGE IN X\\.MCV");
  EXPECT_EXIT(mcvtext(-1), testing::ExitedWithCode(90),
              "MESSAGE NUMBER -1 OUT OF RANGE IN X\\.MCV");
  mcvclose(mf);
  // The buffer is still there, so the check that fails is the one for a current file.
  EXPECT_EXIT(mcvtext(0), testing::ExitedWithCode(90), "NO COMPILED MESSAGE FILE IS OPEN");
}

// An open that ends the run, resumed at a recovery point, leaves nothing
// behind that a fresh start does not release (LeakSanitizer would say so).
TEST_F(McvTest, AFailedOpenLeavesNothingBehind) {
  std::string damaged = build1({"a"}).bytes;
  // With one byte gone, the 16 bytes taken as the trailer start one byte early and every field is
  // read shifted.
  damaged.resize(damaged.size() - 1);
  put("BAD.MCV", damaged);
  // The first name fails before a file handle exists, the second with the file open; the release
  // has to cope with both.
  for (const char* name : {"NONE.MCV", "BAD.MCV"}) {
    failure::reset_fatal();
    failure::RecoveryPoint point;
    EXPECT_THROW(mcvopen(name), failure::FatalResume) << name;
    // The unfinished record is already current, but its name is set only when an open succeeds, so
    // it does not count as an open file. It stays in the history, where reset_mcv finds it, and
    // the path is freed by the next open or the reset.
    EXPECT_STREQ(mcvwhere(), "");
  }
  failure::reset_fatal();
}

TEST_F(McvDeathTest, TooManyLanguagesAndMessages) {
  // 3 x 10923 = 32769 lengths; the counts are checked before the table is read.
  Mcv m = build({"English/ANSI", "Deutsch", "Dansk"}, {{"a"}});
  // The pointer array is read before the product of the counts is checked, so it must be present.
  // It needs 10924 entries, 43696 bytes; the 8 there and these 43692 make 43700.
  std::string pad(10923 * 4, '\0');
  m.bytes.insert(m.ptroff + 8, pad);  // room for the pointer array
  m.set_counts(3, 10923);
  put("M.MCV", m.bytes);
  EXPECT_EXIT(read_all("M.MCV", 1), testing::ExitedWithCode(90),
              "TOO MANY LANGUAGES \\(3\\) & MESSAGES \\(10923\\) IN \"M\\.MCV\"");
}

long long failing_lseek(int, long long, int) {
  errno = EIO;
  return -1;
}

TEST_F(McvDeathTest, SeekFailureNamesHandleFlagsAndError) {
  // The text lies far from the tables, so reaching it needs a system seek.
  put("X.MCV", build1({std::string(100000, 'x'), "y"}).bytes);
  inimsg(16);
  // Opened with the real lseek, because the open has to seek to the trailer and the tables. The
  // failing one is put in place only in the child, just before the read.
  mcvopen("X.MCV");
  EXPECT_EXIT(
      {
        platform::file_ops().lseek = failing_lseek;
        mcvtext(0);
      },
      testing::ExitedWithCode(90),
      "CANNOT SEEK MESSAGE NUMBER 0 \\(LANGUAGE 0\\) IN X\\.MCV.*HANDLE=[0-9]+ FLAGS=[0-9a-f]{4} "
      "ERRNO=5");
}

}  // namespace
}  // namespace msgfile
