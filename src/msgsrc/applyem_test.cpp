/*
 * Runs whole rewrites of a small message source in a scratch host directory and compares the bytes
 * and the directory listing that remain. Each test writes its files, queues changes and calls
 * applyem; the checks read the disk directly rather than look into applyem's state. The later
 * tests replace entries of the platform file table with wrappers that log, race, fail or end the
 * program at a chosen call on a chosen file. Runs that must end the program go through EXPECT_EXIT
 * in a child process, so the disk shows their effect while queue, counters and signal handlers of
 * the parent stay as they were. The order there is host, inject, run, reset_file_ops, then the
 * checks.
 */
#include "msgsrc/applyem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "failure/fatal.h"
#include "msgfile/langs.h"
#include "msgsrc/changes.h"
#include "msgsrc/optblock.h"
#include "msgsrc/testing_fixtures.h"
#include "platform/dos/cleanup.h"
#include "platform/dos/fileseam.h"
#include "util/strhelp.h"

namespace msgsrc {
namespace {

namespace fs = std::filesystem;
using Changes = std::vector<std::pair<std::string, std::string>>;

// The count line and the LNG lines must agree, and kNames has three entries, so languages may be
// at most 3.
std::string norvex(int languages) {
  static const char* const kNames[] = {"English/ANSI", "French/ANSI", "German/ANSI"};
  std::string cfg = "NLingo=" + std::to_string(languages) + "\r\n";
  for (int i = 0; i < languages; ++i) cfg += std::string("LNG=") + kNames[i] + "\r\n";
  return cfg;
}

// Binary mode keeps CR LF as it stands. A file that cannot be opened reads as an empty string, so
// a comparison with "" does not tell a missing file from an empty one.
std::string read_file(const fs::path& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names in a directory, sorted, the crash log left out.
std::vector<std::string> files(const fs::path& dir = ".") {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name != "CATASTRO.TXT") out.push_back(name);
  }
  // A directory is listed in no set order. The sort goes by byte value, so capitals come before
  // small letters: NORVEX.CFG stands ahead of modinfo.msg in the expected lists.
  std::sort(out.begin(), out.end());
  return out;
}

class ApplyemTest : public testing_support::RewriteTest {
 protected:
  // A host directory with the given languages and message source.
  static void host(int languages, const std::string& msg, const char* name = "MODINFO.MSG") {
    put("NORVEX.CFG", norvex(languages));
    put(name, msg);
  }

  // Queues the changes in the given order as one batch and runs one rewrite. With no changes the
  // rewrite still happens, since the source may not be in written form yet. The result of applyem
  // is dropped; callers look at the files.
  static void apply(const Changes& changes, const char* path = "MODINFO.MSG") {
    for (const auto& [name, value] : changes) setcnf(name.c_str(), value.c_str());
    applyem(path);
  }
};

TEST_F(ApplyemTest, RewritesEveryBlockInWrittenForm) {
  const std::string long_text(20000, 'L');
  const std::string long_lead(1500, 'c');
  const std::string long_rest = " T" + std::string(300, 'r');
  std::string escapes;  // written form, across several stream buffers
  for (int i = 0; i < 40000; ++i) escapes += "a~}b~~c\r\n";
  // The type letter decides how much of the first text a value replaces. T and S take the value as
  // the whole text; for another letter the value replaces the last word, so "Level 25" with "30"
  // becomes "Level 30", and "one two" with "three four" becomes "one three four". Strings with a
  // NUL inside carry an explicit length, because a conversion from a plain literal would stop at
  // the NUL.
  const struct {
    const char* what;
    int languages;
    std::string in;
    Changes changes;
    std::string out;
  } cases[] = {
      {"comments, indentation, blank lines",
       1,
       "Comment\r\n  OPT1 {a\r\nb} T x\r\n\r\n\r\n  OPT2:{~|} N 3",
       {},
       "Comment\r\n\r\nOPT1 {a\r\nb} T x\r\n\r\n\r\nOPT2 {|} N 3\r\n\r\n"},
      {"escapes", 1, "A {p~}q~|r~]s~at~~} T", {}, "\r\nA {p~}q|r]s~~at~~} T\r\n\r\n"},
      {"line ends in a text", 1, "A {1\r\n2\n3\r4} T", {}, "\r\nA {1\r\n2\r\n34} T\r\n\r\n"},
      {"three languages",
       3,
       "A {x},,{z~}} T\r\nB {y},, S\r\nC {w},{v}\r\n",
       {},
       "\r\nA {x},,{z~}} T\r\n\r\n\r\nB {y},, S\r\n\r\n\r\nC {w},{v}\r\n\r\n"},
      {"rest behind a CR begins with a comma", 1, "A {x}\r, T\r\n", {}, "\r\nA {x}\r, T\r\n\r\n"},
      {"rest behind a CR begins with a brace", 2, "A {x}\r,{y} T", {}, "\r\nA {x}\r,{y} T\r\n\r\n"},
      {"rest behind the last comma and a NUL",
       2,
       std::string("A {x},\0{y} T", 13),
       {},
       "\r\nA {x},\r{y} T\r\n\r\n"},
      {"empty file", 1, "", {}, ""},
      {"white space only", 1, " \r\n\t\r\n", {}, ""},
      {"no block at all", 1, "  just words\r\n", {}, "  just words\r\n"},
      {"text after the last block",
       1,
       "A {x} T\r\n\r\n ; end\r\n",
       {},
       "\r\nA {x} T\r\n\r\n ; end\r\n"},
      {"T replaces the whole first text",
       2,
       "HELP {old\r\nlines},{alt\r\n} T\r\n",
       {{"HELP", "new\r\ntext}~"}},
       "\r\nHELP {new\r\ntext~}~~},{alt\r\n} T\r\n\r\n"},
      {"CRs of a value dropped",
       1,
       "S1 {} S 8",
       {{"S1", "a\rb\r\n"}},
       "\r\nS1 {ab\r\n} S 8\r\n\r\n"},
      {"S after a parenthesised part",
       1,
       "P {a b} (x y) S",
       {{"P", "c"}},
       "\r\nP {c} (x y) S\r\n\r\n"},
      {"other type keeps its label",
       1,
       "LVL {Level 25\r\n} N",
       {{"LVL", "30"}},
       "\r\nLVL {Level 30} N\r\n\r\n"},
      {"other type, empty text", 1, "LVL {} N", {{"lvl", "30"}}, "\r\nLVL {30} N\r\n\r\n"},
      {"lower-case t is another type",
       1,
       "X {one two} t",
       {{"X", "three four"}},
       "\r\nX {one three four} t\r\n\r\n"},
      {"change for an absent option", 1, "A {x} T", {{"NOPE", "y"}}, "\r\nA {x} T\r\n\r\n"},
      {"name matched without case",
       1,
       "nam001 {x} S",
       {{"NAM001", "Chess"}},
       "\r\nnam001 {Chess} S\r\n\r\n"},
      {"long pieces kept whole",
       1,
       long_lead + "\r\nBIG {x}" + long_rest + "\r\n",
       {{"BIG", long_text}},
       long_lead + "\r\nBIG {" + long_text + "}" + long_rest + "\r\n\r\n"},
      {"NUL bytes of a text kept",
       1,
       std::string("A {x\0y} T", 9),
       {},
       std::string("\r\nA {x\0y} T\r\n\r\n", 15)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Must come before host: applyem remembers the identity of the file it last left under this
    // name, and check_start would take the file that host writes for another program's change and
    // end the run.
    reset_all();
    host(c.languages, c.in);
    apply(c.changes);
    // A plain truth check with the first 200 bytes as its message keeps a failure of the
    // 20000-byte case readable.
    EXPECT_TRUE(read_file("MODINFO.MSG") == c.out) << read_file("MODINFO.MSG").substr(0, 200);
    EXPECT_EQ(files(), (std::vector<std::string>{"MODINFO.MSG", "NORVEX.CFG"}));
    // The written form reads back into the same blocks.
    reset_changes();
    // The source is now what the first run wrote, so a rewrite without changes yields the same
    // bytes, write_if_changed returns false and the file stays in place.
    applyem("MODINFO.MSG");
    EXPECT_TRUE(read_file("MODINFO.MSG") == c.out);
  }
}

// The four options cover the ways a value goes in: A is a T and B an S, both replaced whole, while
// C and D are N and lose just their last word.
TEST_F(ApplyemTest, SameBatchTwice) {
  host(1, "A {old} T\r\nB {x y} S\r\nC {Level 1} N\r\nD {a b} N\r\n");
  apply({{"A", "new"}, {"B", "two words"}, {"C", "2"}, {"D", "c d"}});
  const std::string once = read_file("MODINFO.MSG");
  EXPECT_EQ(once,
            "\r\nA {new} T\r\n\r\n\r\nB {two words} S\r\n\r\n\r\nC {Level 2} N\r\n\r\n"
            "\r\nD {a c d} N\r\n\r\n");
  // Nothing was queued since, so the same four changes are applied again. In D the last word of "a
  // c d" is now "d", and putting "c d" in its place gives "a c c d"; in C the "2" of "Level 2" is
  // replaced by "2" and nothing shows.
  applyem("MODINFO.MSG");
  // Only a multi-word value of another type shows the second application.
  EXPECT_EQ(read_file("MODINFO.MSG"),
            "\r\nA {new} T\r\n\r\n\r\nB {two words} S\r\n\r\n\r\nC {Level 2} N\r\n\r\n"
            "\r\nD {a c c d} N\r\n\r\n");
  // The batch was marked as applied: the next change starts a new one.
  setcnf("E", "e");
  // One and not five: the four applied changes were dropped when E was queued.
  EXPECT_EQ(cnfcount(), 1);
}

// A block as the reader sees it; slot texts are absent where a comma has none.
struct ReadBlock {
  std::string name;
  // Whether the slot has a text, then the text. The flag keeps an empty {} apart from a comma with
  // nothing behind it: {x},,{z} gives true, false, true.
  std::vector<std::pair<bool, std::string>> slots;
  std::string rest;
  bool operator==(const ReadBlock&) const = default;
};

// Parses the file with the reader that the rewrite uses, so a comparison before and after a
// rewrite shows whether the written form means the same. The languages must be loaded first, as
// applyem does it.
std::vector<ReadBlock> read_blocks(const char* path) {
  msgfile::loadlangs();
  platform::DosFile* f = platform::dos_fopen(path, "rb");
  EXPECT_NE(f, nullptr);
  // EXPECT_NE records the failure but goes on, and the ASSERT forms cannot be used in a function
  // that returns a value, so the return is spelled out.
  if (f == nullptr) return {};
  std::vector<ReadBlock> out;
  {
    // The inner scope ends the reader before the stream it reads from is closed.
    BlockReader in(f, path, cant_read);
    while (in.next()) {
      ReadBlock b{in.name(), {}, {}};
      // The parts are taken in the order they stand in the file: name, texts, rest of the line.
      // Each is copied into the block before next moves the reader on.
      in.alts();
      in.rest();
      b.rest = in.restline();
      for (const auto& t : in.slot_texts()) b.slots.emplace_back(t.has_value(), t.value_or(""));
      out.push_back(std::move(b));
    }
  }
  platform::dos_fclose(f);
  return out;
}

TEST_F(ApplyemTest, EveryRewriteReadsBackIntoTheSameBlocks) {
  // The values hold the characters that need care in written form: closing brace, tilde and CR.
  // None holds a space, so a second application replaces one word by the same word, and the last
  // check of the round can ask for identical bytes for options of every type.
  static const char* const kValues[] = {"new", "v~}x", "a}b", "~~", "1\r"};
  testing_support::SourceGen gen{1};
  for (int round = 0; round < 200; ++round) {
    reset_all();
    // Runs through 1, 2 and 3 languages in turn, which is as many as norvex can name.
    const int languages = 1 + round % 3;
    std::vector<std::string> names;
    const std::string src = gen.source(languages, names);
    SCOPED_TRACE(testing::PrintToString(src));
    host(languages, src);
    const std::vector<ReadBlock> before = read_blocks("MODINFO.MSG");
    Changes changes;
    for (const std::string& name : names) {
      // Changes about half of the options, so that changed and untouched blocks stand side by side
      // in one source.
      if (gen.next(2) == 1) changes.emplace_back(name, gen.pick(kValues));
    }
    apply(changes);
    const std::string once = read_file("MODINFO.MSG");
    std::vector<ReadBlock> after = read_blocks("MODINFO.MSG");
    // Has to stop the test on a mismatch, since the loop below indexes both lists with the same i.
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
      // A changed first text is the substitution's; everything else is as read.
      const bool changed = std::any_of(changes.begin(), changes.end(), [&](const auto& c) {
        // Names are matched without regard to case, as the rewrite matches them; equalci returns
        // nonzero for equal names.
        return util::equalci(c.first.c_str(), before[i].name.c_str()) != 0;
      });
      // Puts the old first text back into the block read after the rewrite, so the comparison
      // still covers its name, its other languages and the rest of its line.
      if (changed) after[i].slots[0] = before[i].slots[0];
      EXPECT_EQ(after[i], before[i]) << "block " << i;
    }
    apply(changes);
    EXPECT_TRUE(read_file("MODINFO.MSG") == once) << testing::PrintToString(once);
  }
}

// Blocks the writer once put back in forms that read differently: one without
// an option name, whose brace then began the next record (the block joined
// the text after it), and a leading text of blanks alone, written and then
// dropped by the next read.
TEST_F(ApplyemTest, NamelessBlocksAndBlankLeadingTextsReadBackTheSame) {
  // The explicit length keeps the NUL at the start of the second source, a block whose brace has
  // no name in front of it.
  static const std::string kSources[] = {"}{x} T\r\nA {y}\r\n", std::string("\0{x}\r\n", 6),
                                         "; ;\r\n-- {x} T\r\n", "{{x}\r\n",
                                         "\r/\nI{}\r\n",        "  \r\n  a\r\n  B {x}\r\n"};
  for (const std::string& src : kSources) {
    SCOPED_TRACE(testing::PrintToString(src));
    reset_all();
    host(1, src);
    const std::vector<ReadBlock> before = read_blocks("MODINFO.MSG");
    apply({});
    const std::string once = read_file("MODINFO.MSG");
    // With no changes queued, even the first texts must match, so whole blocks are compared here.
    EXPECT_EQ(read_blocks("MODINFO.MSG"), before);
    apply({});
    EXPECT_EQ(read_file("MODINFO.MSG"), once);
  }
}

TEST_F(ApplyemTest, MissingSourceChangesNothing) {
  put("NORVEX.CFG", norvex(1));
  apply({{"A", "x"}});
  EXPECT_EQ(files(), (std::vector<std::string>{"NORVEX.CFG"}));
  // applyem released the batch although it found no file. The next change therefore starts a new
  // one: A is gone and B stands at index 0, not 1.
  setcnf("B", "y");
  EXPECT_EQ(findcnf("A"), -1);
  EXPECT_EQ(findcnf("B"), 0);
}

// The names in use are spelled in the other case on purpose of the check: the search for a free
// name must find temp0000.$$$ when it tries TEMP0000.$$$, and the removal before the swap must
// find JUNK$$$$.JNK.
TEST_F(ApplyemTest, TemporaryNamesInUseAreSkippedAndLeftAlone) {
  host(1, "A {x} T");
  put("temp0000.$$$", "someone else's");
  put("JUNK$$$$.JNK", "stale");
  apply({{"A", "y"}});
  EXPECT_EQ(read_file("MODINFO.MSG"), "\r\nA {y} T\r\n\r\n");
  EXPECT_EQ(read_file("temp0000.$$$"), "someone else's");
  // The stale junk file went with the swap.
  EXPECT_EQ(files(), (std::vector<std::string>{"MODINFO.MSG", "NORVEX.CFG", "temp0000.$$$"}));
}

// A file that appears under the chosen name between the test and the creation.
struct Intruder {
  std::string name;
  bool done = false;
};
Intruder intruder;

// Creates the rival file right before the real open of that name, after the search has found the
// name free. The exclusive creation then fails with EEXIST and create_temp moves on to the next
// number. The done flag limits this to one open, and the stream writes past the file table, so the
// wrapper does not call itself.
int open_with_intruder(const char* path, int flags, unsigned mode) {
  const std::string p = path;
  if (!intruder.done && p.size() >= intruder.name.size() &&
      p.compare(p.size() - intruder.name.size(), intruder.name.size(), intruder.name) == 0) {
    intruder.done = true;
    std::ofstream(path, std::ios::binary) << "raced in";
  }
  return platform::real_file_ops().open(path, flags, mode);
}

TEST_F(ApplyemTest, NameThatAppearsBeforeTheCreationIsNeverReused) {
  host(1, "A {x} T");
  intruder = {"TEMP0000.$$$", false};
  platform::file_ops().open = open_with_intruder;
  apply({{"A", "y"}});
  EXPECT_TRUE(intruder.done);
  EXPECT_EQ(read_file("MODINFO.MSG"), "\r\nA {y} T\r\n\r\n");
  EXPECT_EQ(read_file("TEMP0000.$$$"), "raced in");
  EXPECT_EQ(files(), (std::vector<std::string>{"MODINFO.MSG", "NORVEX.CFG", "TEMP0000.$$$"}));
}

// The paths that the swap renames and links, as the system sees them.
std::vector<std::string> swap_calls;
int rename_logged(const char* from, const char* to) {
  swap_calls.push_back(std::string("rename ") + from + " " + to);
  return platform::real_file_ops().rename(from, to);
}
int link_logged(const char* from, const char* to) {
  swap_calls.push_back(std::string("link ") + from + " " + to);
  return platform::real_file_ops().link(from, to);
}

TEST_F(ApplyemTest, WorksInTheDirectoryOfThePath) {
  if (case_blind()) GTEST_SKIP() << "a file system blind to case keeps the spelling given";
  put("NORVEX.CFG", norvex(1));
  fs::create_directory("sub");
  put("sub/modinfo.msg", "A {x} T");
  put("sub/TEMP0000.$$$", "");
  put("sub/junk$$$$.jnk", "stale");
  // This file and the junk file below lie in the current directory, not in that of the source.
  // They must neither use up a number nor be removed: TEMP0001.$$$ is still free in sub, where
  // only TEMP0000.$$$ is taken.
  put("TEMP0001.$$$", "");
  put("junk$$$$.jnk", "not ours");
  swap_calls.clear();
  platform::file_ops().rename = rename_logged;
  platform::file_ops().link = link_logged;
  apply({{"A", "y"}}, "SUB\\MODINFO.MSG");
  EXPECT_EQ(read_file("sub/modinfo.msg"), "\r\nA {y} T\r\n\r\n");
  // The order matters as much as the names: the old contents get their second name before the
  // rename replaces the first one. Both calls stay inside sub and use the spelling found on disk.
  EXPECT_EQ(swap_calls, (std::vector<std::string>{"link sub/modinfo.msg sub/junk$$$$.jnk",
                                                  "rename sub/TEMP0001.$$$ sub/modinfo.msg"}));
  EXPECT_EQ(files("sub"), (std::vector<std::string>{"TEMP0000.$$$", "modinfo.msg"}));
  EXPECT_EQ(read_file("junk$$$$.jnk"), "not ours");
}

TEST_F(ApplyemTest, KeepsTheFilesIdentity) {
  put("NORVEX.CFG", norvex(1));
  fs::create_directory("real");
  put("real/target.msg", "A {x} T");
  fs::permissions("real/target.msg",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // With an error code the call does not throw, so a system that refuses symbolic links skips the
  // test and does not fail it.
  std::error_code no_link;
  fs::create_symlink("real/target.msg", "MODINFO.MSG", no_link);
  if (no_link) GTEST_SKIP() << "no symbolic link can be made here: " << no_link.message();
  apply({{"A", "y"}});
  // The link stays; the file it points to has the new contents and its modes.
  EXPECT_TRUE(fs::is_symlink("MODINFO.MSG"));
  EXPECT_EQ(fs::read_symlink("MODINFO.MSG"), "real/target.msg");
  EXPECT_EQ(read_file("real/target.msg"), "\r\nA {y} T\r\n\r\n");
  EXPECT_EQ(fs::status("real/target.msg").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The temporary file and the junk link are made beside the target and not beside the link, so
  // this is the directory to check for leftovers.
  EXPECT_EQ(files("real"), (std::vector<std::string>{"target.msg"}));
  EXPECT_EQ(files(), (std::vector<std::string>{"MODINFO.MSG", "NORVEX.CFG", "real"}));
}

TEST_F(ApplyemTest, NameOnDiskInAnotherCaseIsRewrittenInPlace) {
  host(1, "A {x} T", "modinfo.msg");
  apply({{"A", "y"}});
  // A rewrite that used the caller's spelling for the new file would leave two names behind on a
  // file system that tells case apart.
  EXPECT_EQ(read_file("modinfo.msg"), "\r\nA {y} T\r\n\r\n");
  EXPECT_EQ(files(), (std::vector<std::string>{"NORVEX.CFG", "modinfo.msg"}));
}

using ApplyemDeathTest = ApplyemTest;

TEST_F(ApplyemDeathTest, FormatErrorLeavesTheSourceAndRemovesItsTemporaryFile) {
  // A is well formed and B lacks the comma between its two texts, so the run ends with the rewrite
  // already under way. Expected messages are regular expressions, hence the escaped dot.
  const std::string msg = "A {x} T\r\nB {y}{z} T\r\n";
  host(2, msg);
  put("TEMP0000.$$$", "another program's");
  EXPECT_EXIT(apply({{"A", "new"}}), testing::ExitedWithCode(90),
              "The alternate language versions of B in the \\.MSG file");
  EXPECT_EQ(read_file("MODINFO.MSG"), msg);
  // The run wrote TEMP0001.$$$ and removed it; the name in use is left alone.
  EXPECT_EQ(files(), (std::vector<std::string>{"MODINFO.MSG", "NORVEX.CFG", "TEMP0000.$$$"}));
  EXPECT_EQ(read_file("TEMP0000.$$$"), "another program's");
}

TEST_F(ApplyemDeathTest, AllTemporaryNamesInUse) {
  host(1, "A {x} T");
  // Takes as many names as create_temp tries, 0000 to 0099. The source is not in written form, so
  // even a batch without changes needs a temporary file.
  for (int n = 0; n < 100; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "TEMP%04d.$$$", n);
    put(name, "");
  }
  EXPECT_EXIT(apply({}), testing::ExitedWithCode(90), "APPLYEM: CAN'T OPEN TEMP FILE");
  EXPECT_EQ(read_file("MODINFO.MSG"), "A {x} T");
}

// Fault injection: the nth call of one entry of the file table fails, for the
// file whose system path ends in the given name.
struct Fault {
  std::string op;
  std::string path;
  // Counts from 1 and picks a single call: with 3, the first two matching calls pass, the third
  // fails and later ones pass again.
  int nth = 0;
  int seen = 0;
  // A list, because the rewrite opens its source twice, once to copy and once to compare. Calls on
  // either descriptor add to the same count.
  std::vector<int> fds;  // open descriptors of that file
  int err = 0;           // the error of a failing link, EIO when 0
};
Fault fault;

// Compares the tail of the path, case included, so a directory in front of the name does not
// matter.
bool ends_with(const char* s, const std::string& suffix) {
  const std::size_t n = std::strlen(s);
  return n >= suffix.size() && suffix.compare(0, suffix.size(), s + n - suffix.size()) == 0;
}
// Counts a call only when its operation is the one under test, and sets errno as the system call
// would, since the code above picks its message by it.
bool hit(const char* op, int err) {
  if (fault.op != op || ++fault.seen != fault.nth) return false;
  errno = err;
  return true;
}
bool tracked(int fd) {
  return std::find(fault.fds.begin(), fault.fds.end(), fd) != fault.fds.end();
}
const platform::FileOps& real() { return platform::real_file_ops(); }

int f_open(const char* path, int flags, unsigned mode) {
  if (!ends_with(path, fault.path)) return real().open(path, flags, mode);
  // EACCES and not ENOENT: applyem passes over a source that is missing, and the fault would go
  // unnoticed.
  if (hit("open", EACCES)) return -1;
  const int fd = real().open(path, flags, mode);
  if (fd >= 0) fault.fds.push_back(fd);
  return fd;
}
long f_read(int fd, void* buf, std::size_t n) {
  return tracked(fd) && hit("read", EIO) ? -1 : real().read(fd, buf, n);
}
long f_write(int fd, const void* buf, std::size_t n) {
  return tracked(fd) && hit("write", ENOSPC) ? -1 : real().write(fd, buf, n);
}
int f_fsync(int fd) { return tracked(fd) && hit("fsync", EIO) ? -1 : real().fsync(fd); }
int f_close(int fd) {
  if (!tracked(fd)) return real().close(fd);
  // The number is forgotten before the real close, since the system may hand it to another file
  // afterwards. The real close runs even when a failure is reported, so no descriptor stays open.
  fault.fds.erase(std::find(fault.fds.begin(), fault.fds.end(), fd));
  const int rc = real().close(fd);
  return hit("close", EIO) ? -1 : rc;
}
int f_rename(const char* from, const char* to) {
  return ends_with(to, fault.path) && hit("rename", EIO) ? -1 : real().rename(from, to);
}
int f_link(const char* from, const char* to) {
  // The error can be chosen because swap_in tells them apart: EPERM and its like mean that links
  // are not supported and the replace goes on alone, while EIO ends the run.
  return ends_with(to, fault.path) && hit("link", fault.err != 0 ? fault.err : EIO)
             ? -1
             : real().link(from, to);
}
int f_unlink(const char* path) {
  return ends_with(path, fault.path) && hit("unlink", EACCES) ? -1 : real().unlink(path);
}

// Starts again from the real table and a zero count, so calls made while the files were set up do
// not count towards nth. Call it after host, and put any special wrapper in afterwards, since this
// sets all eight entries.
void inject(const std::string& op, const std::string& path, int nth, int err = 0) {
  fault = Fault{op, path, nth, 0, {}, err};
  platform::FileOps& ops = platform::file_ops();
  ops = real();
  ops.open = f_open;
  ops.read = f_read;
  ops.write = f_write;
  ops.fsync = f_fsync;
  ops.close = f_close;
  ops.rename = f_rename;
  ops.link = f_link;
  ops.unlink = f_unlink;
}

TEST_F(ApplyemDeathTest, AFailureAtAnyStepKeepsAWholeFile) {
  const std::string small = "A {x} T\r\n";
  const std::string small_new = "\r\nA {y} T\r\n\r\n";
  // Big enough that the stream buffers fill in the middle of a text.
  const std::string big = "A {" + std::string(300000, 'x') + "} T\r\n";
  // A write that fails during the copy is reported as "Disk full!"; one that fails when the
  // finished file is flushed is reported by cant_write. The last two failures come after the
  // replace, so the new file stays although the run ends. The expected names stop before "$",
  // which has a meaning of its own in a regular expression.
  const struct {
    const char* op;
    const char* path;
    int nth;
    bool use_big;
    const char* message;
    bool replaced;  // the new file was already in place
  } cases[] = {
      {"open", "TEMP0000.$$$", 1, false, "APPLYEM: CAN'T WRITE \"TEMP0000", false},
      {"write", "TEMP0000.$$$", 1, false, "APPLYEM: CAN'T WRITE \"TEMP0000", false},
      {"write", "TEMP0000.$$$", 1, true, "Disk full!", false},
      {"write", "TEMP0000.$$$", 3, true, "Disk full!", false},
      {"write", "TEMP0000.$$$", 5, true, "APPLYEM: CAN'T WRITE \"TEMP0000", false},
      {"fsync", "TEMP0000.$$$", 1, false, "APPLYEM: CAN'T WRITE \"TEMP0000", false},
      {"close", "TEMP0000.$$$", 1, false, "APPLYEM: CAN'T WRITE \"TEMP0000", false},
      {"read", "MODINFO.MSG", 1, false, "APPLYEM: CAN'T READ \"MODINFO.MSG\"", false},
      {"read", "MODINFO.MSG", 3, true, "APPLYEM: CAN'T READ \"MODINFO.MSG\"", false},
      {"link", "junk$$$$.jnk", 1, false, "APPLYEM: CAN'T WRITE \"junk", false},
      {"rename", "MODINFO.MSG", 1, false, "APPLYEM: CAN'T WRITE \"MODINFO.MSG\"", false},
      {"unlink", "junk$$$$.jnk", 1, false, "APPLYEM: CAN'T WRITE \"junk", true},
      {"fsync", ".", 1, false, "APPLYEM: CAN'T WRITE \"MODINFO.MSG\"", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " " + c.path + " #" + std::to_string(c.nth));
    for (const std::string& name : files()) {
      if (name != "NORVEX.CFG") fs::remove(name);
    }
    const std::string& msg = c.use_big ? big : small;
    host(1, msg);
    inject(c.op, c.path, c.nth);
    // The big text is copied as it stands; the small one gets a new value.
    const Changes changes = c.use_big ? Changes{} : Changes{{"A", "y"}};
    EXPECT_EXIT(apply(changes), testing::ExitedWithCode(90), c.message);
    platform::reset_file_ops();
    EXPECT_TRUE(read_file("MODINFO.MSG") == (c.replaced ? small_new : msg));
    // Neither the temporary file nor the junk link outlives the ending.
    EXPECT_FALSE(fs::exists("junk$$$$.jnk"));
    EXPECT_FALSE(fs::exists("TEMP0000.$$$"));
  }
}

#ifndef _WIN32  // POSIX signals
// An end signal in the middle of the copy: the handler removes the temporary
// file, and the signal ends the program with the source as it was.
long read_then_signal(int fd, void* buf, std::size_t n) {
  // The err field carries the signal number here. If the handler lets the program go on for a
  // while, raise returns and the read is still done.
  if (tracked(fd) && hit("read", 0)) ::raise(fault.err);
  return real().read(fd, buf, n);
}

TEST_F(ApplyemDeathTest, EndSignalRemovesTheTemporaryFile) {
  const std::string msg = "A {" + std::string(300000, 'x') + "} T\r\n";
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(sig);
    host(1, msg);
    // The text is far larger than a stream buffer, so a second read does come, and it comes while
    // the copy is running.
    inject("read", "MODINFO.MSG", 2, sig);
    platform::file_ops().read = read_then_signal;
    EXPECT_EXIT(
        {
          platform::install_end_signals();
          apply({{"A", "y"}});
        },
        testing::KilledBySignal(sig), "");
    platform::reset_file_ops();
    EXPECT_TRUE(read_file("MODINFO.MSG") == msg);
    EXPECT_EQ(files(), (std::vector<std::string>{"MODINFO.MSG", "NORVEX.CFG"}));
  }
}

// An ending in the middle of the swap, before the replace or after it: the
// junk link this run made goes with the temporary file.
int ending = 0;  // the end signal, or 0 for running out of memory
// Running out of memory ends the program at once with code 90. A signal may be held back by its
// handler, so raise can return, and the callers go on to the real operation.
void end_now() {
  if (ending == 0) failure::outofmem();
  ::raise(ending);
}
int rename_then_end(const char* from, const char* to) {
  if (ends_with(to, fault.path)) end_now();
  return real().rename(from, to);
}
int unlink_then_end(const char* path) {
  if (ends_with(path, fault.path)) end_now();
  return real().unlink(path);
}

TEST_F(ApplyemDeathTest, AnEndingInTheSwapTakesTheJunkLinkToo) {
  const std::string msg = "A {x} T\r\n";
  const std::string msg_new = "\r\nA {y} T\r\n\r\n";
  const struct {
    const char* op;
    const char* path;
    int sig;
    std::string left;  // MODINFO.MSG afterwards
  } points[] = {
      {"rename", "MODINFO.MSG", 0, msg},
      // A signal waits for the replace under way.
      {"rename", "MODINFO.MSG", SIGTERM, msg_new},
      {"unlink", "junk$$$$.jnk", 0, msg_new},
      {"unlink", "junk$$$$.jnk", SIGTERM, msg_new},
  };
  // Out of memory at the rename ends the run before the replace, so the old text stays. SIGTERM at
  // the same place is held until the rename is done, so the new text is there. At the unlink the
  // replace is already over, and both endings leave the new text.
  for (const auto& p : points) {
    SCOPED_TRACE(std::string(p.op) + " " + std::to_string(p.sig));
    for (const std::string& name : files()) fs::remove(name);
    host(1, msg);
    inject(p.op, p.path, 1);
    platform::FileOps& ops = platform::file_ops();
    // Replaces the counting wrapper that inject has just set; fault.path still tells the new one
    // which file to act on.
    if (std::string(p.op) == "rename") ops.rename = rename_then_end;
    if (std::string(p.op) == "unlink") ops.unlink = unlink_then_end;
    ending = p.sig;
    const int sig = p.sig;
    // The two gtest predicates are of different types, so a conditional cannot choose between them
    // as objects; each is called on the status instead.
    const auto ended = [sig](int status) {
      return sig == 0 ? testing::ExitedWithCode(90)(status) : testing::KilledBySignal(sig)(status);
    };
    EXPECT_EXIT(
        {
          platform::install_end_signals();
          apply({{"A", "y"}});
        },
        ended, "");
    platform::reset_file_ops();
    EXPECT_TRUE(read_file("MODINFO.MSG") == p.left);
    EXPECT_EQ(files(), (std::vector<std::string>{"MODINFO.MSG", "NORVEX.CFG"}));
  }
}
#endif

TEST_F(ApplyemDeathTest, SourceThatIsThereButCannotBeOpened) {
  // Only a missing file is passed over; this one would lose the batch.
  host(1, "A {x} T\r\n");
  // The first open of this name is the one in applyem, before a temporary file exists, so nothing
  // may be left in the directory.
  inject("open", "MODINFO.MSG", 1);
  EXPECT_EXIT(apply({{"A", "y"}}), testing::ExitedWithCode(90),
              "APPLYEM: CAN'T OPEN \"MODINFO.MSG\"");
  platform::reset_file_ops();
  EXPECT_EQ(read_file("MODINFO.MSG"), "A {x} T\r\n");
  EXPECT_EQ(files(), (std::vector<std::string>{"MODINFO.MSG", "NORVEX.CFG"}));
}

TEST_F(ApplyemTest, WithoutHardLinksTheReplaceAloneSwapsTheFile) {
  // A FAT volume refuses every link; the rewrite still completes.
  for (const int err : {EPERM, EOPNOTSUPP}) {
    SCOPED_TRACE(err);
    host(1, "A {x} T\r\n");
    inject("link", "junk$$$$.jnk", 1, err);
    // Runs in this process, since no ending is expected: the refused link leaves linked false in
    // swap_in, and the rename alone puts the new file in place.
    apply({{"A", "y"}});
    platform::reset_file_ops();
    EXPECT_EQ(read_file("MODINFO.MSG"), "\r\nA {y} T\r\n\r\n");
    EXPECT_EQ(files(), (std::vector<std::string>{"MODINFO.MSG", "NORVEX.CFG"}));
    // Forgets the file this round left, or the source that host writes in the next round would
    // count as changed by another program.
    reset_all();
  }
}

}  // namespace
}  // namespace msgsrc
