// The kept listings against the directories themselves: after every change,
// whether the program made it or something else did, name resolution and
// directory search must agree with what is on disk.
#include "platform/dos/dircache.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/dosfile.h"
#include "platform/dos/dospath.h"
#include "platform/dos/dossearch.h"
#include "platform/dos/fileseam.h"
#include "platform/dos/testing_tempdir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// One change to a directory, after which everything is checked again.
struct Step {
  const char* what;
  std::function<void()> change;
};

class DirCacheTest : public testing_support::TempDirTest {
 protected:
  void TearDown() override {
    reset_file_ops();
    reset_dossearch();
    reset_dosfile();
    reset_dircache();
    TempDirTest::TearDown();
  }

  static Names search(const std::string& pattern) {
    Dta area;
    set_dta(&area);
    Names names;
    for (bool ok = find_first(pattern.c_str(), 0); ok; ok = find_next()) names.push_back(area.name);
    set_dta(nullptr);
    return names;
  }

  static std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }

  // The DOS prefix of a directory ("" for the current one).
  static std::string prefix(const std::string& dir) { return dir.empty() ? "" : dir + "\\"; }

  // Resolution and search of dir (spelled in DOS form by dos_dir) against a
  // listing of the disk taken without the program. Every name seen so far is
  // remembered, so that names gone from the disk are checked to be gone.
  void expect_agrees(const std::string& disk_dir, const std::string& dos_dir) {
    std::map<std::string, Names> groups;  // upper case -> names on disk, in byte order
    for (const auto& e : fs::directory_iterator(disk_dir.empty() ? "." : disk_dir)) {
      const std::string n = e.path().filename().string();
      if (e.is_regular_file()) groups[fold_name(n)].push_back(n);
    }
    Names want;
    for (auto& [u, names] : groups) {
      want.push_back(u);
      std::sort(names.begin(), names.end());
      seen_.insert(u);
      // A lower-case spelling opens itself when it exists, else the first
      // variant in byte order.
      const std::string l = lower(u);
      const bool exact = std::find(names.begin(), names.end(), l) != names.end();
      const std::string dos = prefix(dos_dir) + l;
      std::string real;
      EXPECT_TRUE(resolve_dos_path(dos.c_str(), Resolve::kExisting, &real)) << dos;
      EXPECT_EQ(fs::path(real).filename().string(), exact ? l : names.front()) << dos;
      EXPECT_EQ(search(dos), Names{u}) << dos;
    }
    EXPECT_EQ(search(prefix(dos_dir) + "*.*"), want) << dos_dir;
    for (const std::string& u : seen_) {
      if (groups.count(u) != 0) continue;
      const std::string dos = prefix(dos_dir) + u;
      std::string real;
      EXPECT_FALSE(resolve_dos_path(dos.c_str(), Resolve::kExisting, &real)) << dos;
      EXPECT_EQ(dos_exists(dos.c_str()), 0) << dos;
      EXPECT_EQ(search(dos), Names{}) << dos;
    }
  }

  // Moves the directory's modification time on, so that a change made behind
  // the program's back shows whatever the granularity of the file system's
  // timestamps.
  static void later(const std::string& dir) {
    const fs::path p = dir.empty() ? "." : dir;
    fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(1));
  }

  // Writes the DOS name into the file it names.
  static void make(const char* dos, const char* mode) { fill(dos, dos_fopen(dos, mode)); }
  static void make_excl(const std::string& dos) {
    fill(dos.c_str(), dos_fcreate_excl(dos.c_str(), nullptr));
  }
  static void fill(const char* dos, DosFile* f) {
    ASSERT_NE(f, nullptr) << dos;
    ASSERT_EQ(dos_fputs(dos, f), 0);
    ASSERT_EQ(dos_fclose(f), 0);
  }

  std::set<std::string> seen_;
};

// An open that fails after another process put a file into the directory.
int open_beaten_by_intruder(const char*, int, unsigned) {
  std::FILE* f = std::fopen("Sub/intruder.txt", "wb");
  if (f != nullptr) std::fclose(f);
  errno = EACCES;
  return -1;
}

TEST_F(DirCacheTest, TheProgramsOwnChangesShowAtOnce) {
  if (case_blind()) GTEST_SKIP() << "a file system blind to case holds no case twins";
  fs::create_directory("Sub");
  put("Sub/Keep.txt", "keep");
  put("top.txt", "top");
  expect_agrees("Sub", "SUB");
  expect_agrees("", "");
  const std::string abs_sub = (dir_ / "Sub").string();
  const Step steps[] = {
      {"wb creates", [] { make("SUB\\NEW1.TXT", "wb"); }},
      {"wb over a case variant", [] { make("sub\\keep.TXT", "wb"); }},
      {"exclusive create, another spelling of the directory", [] { make_excl("sub/./New2.txt"); }},
      {"exclusive create, the absolute path", [&] { make_excl(abs_sub + "/ABS.TXT"); }},
      {"at creates", [] { make("SUB\\LOG.TXT", "at"); }},
      {"link", [] { ASSERT_EQ(dos_link("SUB\\NEW1.TXT", "Sub\\linked.txt"), 0); }},
      {"rename", [] { ASSERT_EQ(dos_rename("SUB\\NEW2.TXT", "SUB\\MOVED.TXT"), 0); }},
      {"replace", [] { ASSERT_EQ(dos_replace("SUB\\MOVED.TXT", "SUB\\KEEP.TXT"), 0); }},
      {"remove", [] { ASSERT_EQ(dos_remove("SUB\\LINKED.TXT"), 0); }},
      {"rename into another directory",
       [] { ASSERT_EQ(dos_rename("SUB\\NEW1.TXT", "UP.TXT"), 0); }},
      {"replace from another directory",
       [] { ASSERT_EQ(dos_replace("TOP.TXT", "SUB\\LOG.TXT"), 0); }},
      {"remove in the other directory", [] { ASSERT_EQ(dos_remove("up.txt"), 0); }},
      {"a refused rename", [] { ASSERT_NE(dos_rename("SUB\\LOG.TXT", "SUB\\ABS.TXT"), 0); }},
      {"a failed link", [] { ASSERT_NE(dos_link("SUB\\LOG.TXT", "sub\\abs.txt"), 0); }},
      {"a failed exclusive create",
       [] { EXPECT_EQ(dos_fcreate_excl("SUB\\abs.txt", nullptr), nullptr); }},
      {"a creation that fails while another process adds a file",
       [] {
         file_ops().open = open_beaten_by_intruder;
         EXPECT_EQ(dos_fopen("SUB\\MINE.TXT", "wb"), nullptr);
         reset_file_ops();
       }},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    s.change();
    expect_agrees("Sub", "SUB");
    expect_agrees("", "");
  }
  EXPECT_EQ(get("Sub/Keep.txt"), "sub/./New2.txt");  // the replace brought it
  EXPECT_FALSE(present("Sub/KEEP.TXT"));
}

TEST_F(DirCacheTest, ChangesBehindTheProgramsBackShowAtTheNextUse) {
  if (case_blind()) GTEST_SKIP() << "a file system blind to case holds no case twins";
  fs::create_directory("sub");
  put("sub/data.txt", "lower");
  put("sub/other.txt", "x");
  expect_agrees("sub", "SUB");
  const Step steps[] = {
      {"a new file", [] { put("sub/fresh.txt", "x"); }},
      // A twin that sorts first: it now stands for the name in a search.
      {"a case variant that sorts first", [] { put("sub/DATA.TXT", "upper"); }},
      {"that variant removed again", [] { fs::remove("sub/DATA.TXT"); }},
      {"a rename", [] { fs::rename("sub/other.txt", "sub/renamed.txt"); }},
      {"a removal", [] { fs::remove("sub/fresh.txt"); }},
      {"the directory replaced by another of that name",
       [] {
         fs::rename("sub", "old");
         fs::create_directory("sub");
         put("sub/new.txt", "x");
       }},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    s.change();
    later("sub");
    expect_agrees("sub", "SUB");
  }
}

// Counts the lookups of the current directory by name.
int g_dot_stats = 0;
int counting_stat(const char* path, FileStat* st) {
  if (std::string(path) == ".") ++g_dot_stats;
  return real_file_ops().stat(path, st);
}

TEST_F(DirCacheTest, TheRunsDescriptorOfTheCurrentDirectorySeesEveryChange) {
  if (case_blind()) GTEST_SKIP() << "a file system blind to case holds no case twins";
  put("keep.txt", "keep");
  const int fd = file_ops().open(".", kOpenRead | kOpenDirectory, 0);
  ASSERT_GE(fd, 0);
  check_current_dir_through(fd);
  g_dot_stats = 0;
  file_ops().stat = counting_stat;
  expect_agrees("", "");
  const Step steps[] = {
      {"wb creates", [] { make("NEW1.TXT", "wb"); }},
      {"exclusive create", [] { make_excl("New2.txt"); }},
      {"rename", [] { ASSERT_EQ(dos_rename("NEW2.TXT", "MOVED.TXT"), 0); }},
      {"replace", [] { ASSERT_EQ(dos_replace("MOVED.TXT", "KEEP.TXT"), 0); }},
      {"remove", [] { ASSERT_EQ(dos_remove("NEW1.TXT"), 0); }},
      {"a new file behind the program's back", [] { put("fresh.txt", "x"); }},
      {"a case variant behind its back", [] { put("KEEP.TXT", "upper"); }},
      {"a rename behind its back", [] { fs::rename("fresh.txt", "renamed.txt"); }},
      {"a removal behind its back", [] { fs::remove("keep.txt"); }},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    s.change();
    later("");
    expect_agrees("", "");
  }
  EXPECT_EQ(g_dot_stats, 0);  // every check looked at the descriptor
  check_current_dir_through(-1);
  file_ops().close(fd);
}

TEST_F(DirCacheTest, CaseTwinsStayOneNameThroughChanges) {
  if (case_blind()) GTEST_SKIP() << "a file system blind to case holds no case twins";
  put("b.txt", "lower");
  put("B.Txt", "mixed");
  std::string real;
  ASSERT_TRUE(resolve_dos_path("b.TXT", Resolve::kExisting, &real));
  EXPECT_EQ(real, "B.Txt");  // first in byte order
  EXPECT_EQ(search("*.TXT"), Names{"B.TXT"});
  // Removing the one that was chosen leaves the other in its place; writing
  // the name then truncates that one instead of making a twin.
  ASSERT_EQ(dos_remove("B.TXT"), 0);
  EXPECT_FALSE(present("B.Txt"));
  ASSERT_TRUE(resolve_dos_path("B.TXT", Resolve::kExisting, &real));
  EXPECT_EQ(real, "b.txt");
  make("B.TXT", "wb");
  EXPECT_EQ(get("b.txt"), "B.TXT");
  EXPECT_FALSE(present("B.TXT"));
  EXPECT_EQ(search("*.TXT"), Names{"B.TXT"});
}

TEST_F(DirCacheTest, ManyDirectoriesInTurn) {
  if (case_blind()) GTEST_SKIP() << "a file system blind to case holds no case twins";
  // More directories than listings are kept: the ones pushed out are read
  // again when used.
  constexpr int kDirs = 40;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < kDirs; ++i) {
      const std::string d = "D" + std::to_string(i);
      if (round == 0) fs::create_directory(d);
      const std::string name = d + "\\F" + std::to_string(round) + ".TXT";
      make(name.c_str(), "wb");
      expect_agrees(d, d);
    }
  }
}

}  // namespace
}  // namespace platform
