// Every call the program makes on the file system may fail. This sweep fails
// each call of each entry of the file seam in turn, one per run, across a
// whole build run of two batches, and asks of every run the one thing that
// matters: it ends complete with the result of a run without faults, or it
// ends through a fatal error with MODINFO.MSG exactly as one of the batches
// left it and neither its temporary file nor its junk link behind. Nothing is ever taken for a
// missing file or an empty text without a word. A SAVE run is swept the same
// way: every help file ends with its old text or its new one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "app/driver.h"
#include "app/helpbuf.h"
#include "app/helpexport.h"
#include "msgfile/mcv_testing.h"
#include "platform/dos/fileseam.h"
#include "platform/dos/testing_tempdir.h"
#include "platform/pc/system.h"

namespace app {
namespace {
bool in_run_of_sweep();
}  // namespace
}  // namespace app

// The leak sanitizer asks this before its check at exit.
extern "C" int __lsan_is_turned_off() { return app::in_run_of_sweep() ? 1 : 0; }

namespace app {
namespace {

namespace fs = std::filesystem;

constexpr int kModules = 13;  // a batch of twelve and one more

std::string block(const std::string& name, const std::string& text, const char* rest) {
  return "\r\n" + name + " {" + text + "}" + rest + "\r\n\r\n";
}

// The host: NORVEX.CFG, the description files, a few help files and
// MODINFO.MSG with the five blocks of every module.
std::map<std::string, std::string> host_files() {
  std::map<std::string, std::string> files;
  files["NORVEX.CFG"] = "NLingo=1\r\nLNG=English/ANSI\r\n";
  std::string msg = "; the help catalogue\r\n";
  char n3[4];
  for (int n = 1; n <= kModules; ++n) {
    char base[8];
    std::snprintf(base, sizeof base, "M%02d", n);
    std::snprintf(n3, sizeof n3, "%03d", n);
    files[std::string(base) + ".MDF"] =
        "; module\r\nModule Name: Module " + std::to_string(n) + "\r\n";
    msg += block(std::string("NAM") + n3, "", " S 27") +
           block(std::string("MOD") + n3, "", " S 8") +
           block(std::string("HLP") + n3 + "I", "", " T") +
           block(std::string("HLP") + n3 + "A", "", " T") +
           block(std::string("HLP") + n3 + "C", "", " T");
  }
  files["M01.IBM"] = "\x1b[1m help } one ~\r\n";
  files["M02.ANS"] = std::string(3000, 'a');
  files["M13.ASC"] = "last\r\n";
  files["MODINFO.MSG"] = msg;
  return files;
}

std::string read_file(const fs::path& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The entries of the seam, by name, and the one call that fails.
struct Fault {
  std::string entry;  // "" for none
  int nth = 0;
  int seen = 0;
  std::string fired;  // file that tells the parent the fault was met
};
Fault fault;

const platform::FileOps& real() { return platform::real_file_ops(); }

bool fails(const char* entry) {
  if (fault.entry != entry || ++fault.seen != fault.nth) return false;
  std::FILE* f = std::fopen(fault.fired.c_str(), "w");
  if (f != nullptr) std::fclose(f);
  errno = EIO;
  return true;
}

int s_open(const char* p, int fl, unsigned m) { return fails("open") ? -1 : real().open(p, fl, m); }
long s_read(int fd, void* b, std::size_t n) { return fails("read") ? -1 : real().read(fd, b, n); }
long s_write(int fd, const void* b, std::size_t n) {
  return fails("write") ? -1 : real().write(fd, b, n);
}
long long s_lseek(int fd, long long o, int w) {
  return fails("lseek") ? -1 : real().lseek(fd, o, w);
}
// Syncs are counted and failed like the rest, but never wait for the disk:
// the sweep is about what the program does with the answers.
int s_fsync(int) { return fails("fsync") ? -1 : 0; }
int s_close(int fd) {
  const int rc = real().close(fd);
  return fails("close") ? -1 : rc;
}
int s_rename(const char* a, const char* b) { return fails("rename") ? -1 : real().rename(a, b); }
int s_link(const char* a, const char* b) { return fails("link") ? -1 : real().link(a, b); }
int s_unlink(const char* p) { return fails("unlink") ? -1 : real().unlink(p); }
long s_pwrite(int fd, const void* b, std::size_t n, long long o) {
  return fails("pwrite") ? -1 : real().pwrite(fd, b, n, o);
}
int s_stat(const char* p, platform::FileStat* st) {
  return fails("stat") ? -1 : real().stat(p, st);
}
int s_lstat(const char* p, platform::FileStat* st) {
  return fails("lstat") ? -1 : real().lstat(p, st);
}
int s_fstat(int fd, platform::FileStat* st) { return fails("fstat") ? -1 : real().fstat(fd, st); }
int s_fchmod(int fd, unsigned m) { return fails("fchmod") ? -1 : real().fchmod(fd, m); }
void* s_opendir(const char* p, platform::FileStat* st) {
  return fails("opendir") ? nullptr : real().opendir(p, st);
}
const char* s_readdir(void* d) { return fails("readdir") ? nullptr : real().readdir(d); }
int s_closedir(void* d) {
  const int rc = real().closedir(d);
  return fails("closedir") ? -1 : rc;
}
char* s_realpath(const char* p) { return fails("realpath") ? nullptr : real().realpath(p); }
// Advisory: nothing to fail.
void s_writeback(int fd, long long o, long long n) { real().writeback(fd, o, n); }
int s_open_unnamed() { return fails("open_unnamed") ? -1 : real().open_unnamed(); }
long s_getdents(int fd, void* buf, std::size_t n) {
  return fails("getdents") ? -1 : real().getdents(fd, buf, n);
}
int s_fchown(int fd, unsigned u, unsigned g) {
  return fails("fchown") ? -1 : real().fchown(fd, u, g);
}
long s_readlink(const char* p, char* b, std::size_t n) {
  return fails("readlink") ? -1 : real().readlink(p, b, n);
}
// Questions, not calls that can fail.
unsigned s_run_user() { return real().run_user(); }
unsigned s_run_group() { return real().run_group(); }

// Every entry, so that a new one cannot be left out without a failure here.
constexpr platform::FileOps kSweepOps = {.open = s_open,
                                         .read = s_read,
                                         .write = s_write,
                                         .lseek = s_lseek,
                                         .fsync = s_fsync,
                                         .close = s_close,
                                         .rename = s_rename,
                                         .link = s_link,
                                         .unlink = s_unlink,
                                         .pwrite = s_pwrite,
                                         .stat = s_stat,
                                         .lstat = s_lstat,
                                         .fstat = s_fstat,
                                         .fchmod = s_fchmod,
                                         .opendir = s_opendir,
                                         .readdir = s_readdir,
                                         .closedir = s_closedir,
                                         .realpath = s_realpath,
                                         .writeback = s_writeback,
                                         .open_unnamed = s_open_unnamed,
                                         .getdents = s_getdents,
                                         .fchown = s_fchown,
                                         .readlink = s_readlink,
                                         .run_user = s_run_user,
                                         .run_group = s_run_group};
const char* const kEntries[] = {
    "open",     "read",     "write",        "lseek",    "fsync",  "close",   "rename",  "link",
    "unlink",   "pwrite",   "stat",         "lstat",    "fstat",  "fchmod",  "opendir", "readdir",
    "closedir", "realpath", "open_unnamed", "getdents", "fchown", "readlink"};

// Set in the forked runs: they end through exit with the run's blocks still
// held, as the program does, so the leak check at their exit would only
// report those (and take longer than the run).
bool in_run = false;

// One whole run of build mode in this (forked) process over the given file
// calls, ended as main ends it.
void build_run(const platform::FileOps& ops = kSweepOps) {
  in_run = true;
  std::freopen("/dev/null", "w", stdout);  // the listing is not what is tested
  platform::file_ops() = ops;
  platform::startup();
  static char helpbuf[kHelpBufSize];
  build_mode(helpbuf);
  platform::exit_program(0);
}

// The same for SAVE mode, ended with the status main gives it.
void save_run() {
  in_run = true;
  std::freopen("/dev/null", "w", stdout);
  platform::file_ops() = kSweepOps;
  platform::startup();
  static char helpbuf[kHelpBufSize];
  platform::exit_program(export_help(helpbuf));
}

bool in_run_of_sweep() { return in_run; }

// A SAVE host: old help files that are replaced (one by a shorter text of
// nearly the most a help screen holds), one that is left as it is, and a new
// one.
constexpr int kSaveFirst = 112;  // slot s: the base name at 5s + 112, then IBM, ANS, ASC
const std::map<std::string, std::string> kSaveNew = {{"A.IBM", "new A ibm"},
                                                     {"A.ANS", "new A ans"},
                                                     {"B.IBM", std::string(9000, 'n')},
                                                     {"B.ASC", "the same"}};

std::map<std::string, std::string> save_files() {
  std::vector<msgfile::testing_support::Text> texts(kSaveFirst + 5 * 200, std::string());
  texts[kSaveFirst] = "A";
  texts[kSaveFirst + 1] = kSaveNew.at("A.IBM");
  texts[kSaveFirst + 2] = kSaveNew.at("A.ANS");
  texts[kSaveFirst + 5] = "B";
  texts[kSaveFirst + 6] = kSaveNew.at("B.IBM");
  texts[kSaveFirst + 8] = kSaveNew.at("B.ASC");
  return {{"MODINFO.MCV", msgfile::testing_support::build1(texts).bytes},
          {"A.IBM", "old A ibm, longer than the new"},
          {"B.IBM", std::string(20000, 'o')},
          {"B.ASC", "the same"}};
}

class FaultSweepTest : public platform::testing_support::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    fs::create_directory("host");
    fault.fired = (dir_ / "fired").string();
  }

  void fresh_host(const std::map<std::string, std::string>& files = host_files()) {
    fs::remove_all("host");
    fs::create_directory("host");
    for (const auto& [name, bytes] : files) put(fs::path("host") / name, bytes);
  }

  // Runs build mode (or SAVE mode) with the given fault; the exit code (0, 1
  // or 90, -1 for any other ending) and whether the fault was met.
  int run(const std::string& entry, int nth, bool* met, bool save = false) {
    fresh_host(save ? save_files() : host_files());
    fs::remove(fault.fired);
    fault.entry = entry;
    fault.nth = nth;
    fault.seen = 0;
    int code = -1;
    const auto ended = [&code](int status) {
      for (int c : {0, 1, 90}) {
        if (testing::ExitedWithCode(c)(status)) code = c;
      }
      return code >= 0;
    };
    fs::current_path("host");
    if (save) {
      EXPECT_EXIT(save_run(), ended, "");
    } else {
      EXPECT_EXIT(build_run(), ended, "");
    }
    fs::current_path("..");
    *met = fs::exists(fault.fired);
    return code;
  }

  static std::vector<std::string> host_names() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator("host"))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(FaultSweepTest, EveryFailedCallEndsCompleteOrFatalWithABatchState) {
  // The states MODINFO.MSG goes through: as it was, after the first batch
  // (a host of twelve modules ends there), and after the second.
  bool met = false;
  std::vector<std::string> states = {host_files()["MODINFO.MSG"]};
  ASSERT_EQ(run("", 0, &met), 0);
  const std::string complete = read_file("host/MODINFO.MSG");
  const std::vector<std::string> complete_names = host_names();
  fresh_host();
  fs::remove("host/M13.MDF");
  fs::current_path("host");
  EXPECT_EXIT(build_run(), testing::ExitedWithCode(0), "");
  fs::current_path("..");
  states.push_back(read_file("host/MODINFO.MSG"));
  states.push_back(complete);
  ASSERT_NE(states[0], states[1]);
  ASSERT_NE(states[1], states[2]);

  // The rewrite's own files: its temporary file and the junk link of its swap.
  const std::regex rewrite_file("TEMP[0-9]{4}\\.\\$\\$\\$|junk\\$\\$\\$\\$\\.jnk");
  int runs = 0, fatal_runs = 0;
  for (const char* entry : kEntries) {
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE(std::string(entry) + " call " + std::to_string(nth));
      const int code = run(entry, nth, &met);
      if (!met) break;
      ++runs;
      const std::string msg = read_file("host/MODINFO.MSG");
      const std::vector<std::string> names = host_names();
      if (code == 0) {
        EXPECT_TRUE(msg == complete);
        EXPECT_EQ(names, complete_names);
      } else if (code == 90) {
        ++fatal_runs;
        EXPECT_NE(std::find(states.begin(), states.end(), msg), states.end());
        EXPECT_TRUE(fs::exists("host/CATASTRO.TXT"));  // the ending was logged
        for (const std::string& name : names)
          EXPECT_FALSE(std::regex_match(name, rewrite_file)) << name;
      }
      if (testing::Test::HasFailure()) return;  // one run's story is enough
    }
  }
  // The sweep reached the calls of both batches, and some runs met faults
  // that had to end them.
  EXPECT_GT(runs, 100);
  EXPECT_GT(fatal_runs, 0);
}

// SAVE mode under the same faults: each run ends complete with the tree of a
// run without faults, or with status 1 (a help file not written, with its
// warning) or 90, and every help file then holds its old text or its new one,
// no scratch file left.
TEST_F(FaultSweepTest, EveryFailedCallOfSaveLeavesEachHelpFileOldOrNew) {
  bool met = false;
  ASSERT_EQ(run("", 0, &met, true), 0);
  std::map<std::string, std::string> complete;
  for (const std::string& name : host_names()) complete[name] = read_file("host/" + name);
  for (const auto& [name, text] : kSaveNew) ASSERT_TRUE(complete[name] == text) << name;
  const std::map<std::string, std::string> old = save_files();
  int runs = 0, failed_runs = 0;
  for (const char* entry : kEntries) {
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE(std::string(entry) + " call " + std::to_string(nth));
      const int code = run(entry, nth, &met, true);
      if (!met) break;
      ++runs;
      EXPECT_NE(code, -1);
      for (const std::string& name : host_names()) {
        const std::string got = read_file("host/" + name);
        if (code == 0) {
          EXPECT_EQ(complete.count(name), 1u) << name;
          EXPECT_TRUE(got == complete[name]) << name;
          continue;
        }
        if (name == "CATASTRO.TXT" || name == "MODINFO.MCV") continue;
        const auto was = old.find(name);
        const auto now = kSaveNew.find(name);
        EXPECT_TRUE((was != old.end() && got == was->second) ||
                    (now != kSaveNew.end() && got == now->second))
            << name << " is neither old nor new";
      }
      if (code != 0) ++failed_runs;
      if (testing::Test::HasFailure()) return;
    }
  }
  EXPECT_GT(runs, 50);
  EXPECT_GT(failed_runs, 0);
}

// The help file's reads fail: its text must not be stored as empty.
int help_fd = -1;
int open_noting_help(const char* p, int fl, unsigned m) {
  const int fd = real().open(p, fl, m);
  if (std::string(p).ends_with("M01.IBM")) help_fd = fd;
  return fd;
}
long read_failing_help(int fd, void* b, std::size_t n) {
  if (fd != help_fd) return real().read(fd, b, n);
  errno = EIO;
  return -1;
}

TEST_F(FaultSweepTest, FailedReadOfAHelpFileEndsTheRunNamingIt) {
  fresh_host();
  fs::current_path("host");
  platform::FileOps ops = real();
  ops.open = open_noting_help;
  ops.read = read_failing_help;
  EXPECT_EXIT(build_run(ops), testing::ExitedWithCode(90), "READ_HELP: CAN'T READ \"M01.IBM\"");
  fs::current_path("..");
  EXPECT_EQ(read_file("host/MODINFO.MSG"), host_files()["MODINFO.MSG"]);
}

}  // namespace
}  // namespace app
