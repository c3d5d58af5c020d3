#include "msgsrc/blockcopy.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "failure/fatal.h"
#include "failure/fatal_testing.h"
#include "msgsrc/applyem.h"
#include "msgsrc/changes.h"
#include "msgsrc/testing_fixtures.h"
#include "platform/dos/cleanup.h"
#include "platform/dos/fileseam.h"

namespace msgsrc {
namespace {

namespace fs = std::filesystem;
using Changes = std::vector<std::pair<std::string, std::string>>;

std::string norvex(int languages) {
  std::string cfg = "NLingo=" + std::to_string(languages) + "\r\n";
  for (int i = 0; i < languages; ++i) cfg += "LNG=Lang" + std::to_string(i) + "/ANSI\r\n";
  return cfg;
}

// The bytes read from MODINFO.MSG, and the writes to the temporary file with
// the one that fails (0: none).
struct Calls {
  std::vector<int> source_fds;
  int temp_fd = -1;
  long long source_read = 0;
  int writes = 0;
  int failing_write = 0;
};
Calls calls;

const platform::FileOps& real() { return platform::real_file_ops(); }

int counting_open(const char* path, int flags, unsigned mode) {
  const int fd = real().open(path, flags, mode);
  const std::string p = path;
  if (p.ends_with("MODINFO.MSG")) calls.source_fds.push_back(fd);
  if (p.find("TEMP") != std::string::npos) calls.temp_fd = fd;
  return fd;
}
long counting_read(int fd, void* buf, std::size_t n) {
  const long got = real().read(fd, buf, n);
  for (int s : calls.source_fds) {
    if (s == fd && got > 0) calls.source_read += got;
  }
  return got;
}
long failing_write(int fd, const void* buf, std::size_t n) {
  if (fd == calls.temp_fd && ++calls.writes == calls.failing_write) {
    errno = ENOSPC;
    return -1;
  }
  return real().write(fd, buf, n);
}

class BlockCopyTest : public testing_support::RewriteTest {
 protected:
  void TearDown() override {
    platform::reset_dosfile();
    failure::reset_fatal();
    RewriteTest::TearDown();
  }

  static void start(int languages, const std::string& msg) {
    reset_all();
    platform::reset_dosfile();
    failure::reset_fatal();
    for (const auto& e : fs::directory_iterator(".")) fs::remove(e.path());
    put("NORVEX.CFG", norvex(languages));
    put("MODINFO.MSG", msg);
    calls = Calls{};
    platform::FileOps& ops = platform::file_ops();
    ops.open = counting_open;
    ops.read = counting_read;
    ops.write = failing_write;
  }

  // One batch; with read_all, as a rewrite that knows nothing of the file.
  static void batch(const Changes& changes, bool read_all = false) {
    if (read_all) reset_applyem();
    for (const auto& [name, value] : changes) setcnf(name.c_str(), value.c_str());
    applyem("MODINFO.MSG");
  }
};

// Every batch but the first reads the file the one before wrote: copied from
// the layout that one kept or read block by block, it gets the same bytes.
TEST_F(BlockCopyTest, ARewriteFromTheKeptLayoutWritesWhatReadingEveryBlockWrites) {
  static const char* const kValues[] = {"new", "v~}x", "a}b", "~~", "1\r", "", "{"};
  testing_support::SourceGen gen{5};
  for (int round = 0; round < 150; ++round) {
    const int languages = 1 + round % 3;
    std::vector<std::string> names;
    const std::string src = gen.source(languages, names);
    SCOPED_TRACE(testing::PrintToString(src));
    std::vector<Changes> batches(4);
    for (Changes& b : batches) {
      for (const std::string& name : names) {
        if (gen.next(3) == 0) b.emplace_back(name, gen.pick(kValues));
      }
    }
    std::vector<std::string> kept, parsed;
    for (const bool read_all : {false, true}) {
      start(languages, src);
      for (const Changes& b : batches) {
        batch(b, read_all);
        (read_all ? parsed : kept).push_back(get("MODINFO.MSG"));
      }
    }
    ASSERT_EQ(kept, parsed);
  }
}

// A source of big texts, long leading texts and long rests, so that the
// stream buffer of the new file fills inside texts and outside them.
std::string big_source() {
  std::string src = "; the catalogue\r\n";
  for (int i = 0; i < 12; ++i) {
    const std::string n = std::to_string(i);
    src += std::string(5000 + 7919 * i, 'c') + "\r\nLEAD" + n + " {" + std::string(9000 * i, 't') +
           "},{" + std::string(6007 * (i % 3), 'a') + "} T" + std::string(300 + 4001 * i, 'r') +
           "\r\n\r\n\r\nSMALL" + n + " {x} S\r\n";
  }
  return src + "after the last block " + std::string(70000, 'z');
}

// Where a refused write ends the run ("Disk full!" in a text, "APPLYEM:
// CAN'T WRITE" elsewhere) depends on the piece whose bytes found the buffer
// full; copying runs of blocks as they stand must not change it.
TEST_F(BlockCopyTest, AFullDiskEndsTheRunAsWhenEveryBlockIsRead) {
  const std::string src = big_source();
  // The first difference from the file in a text, and at a closing brace.
  const Changes seconds[] = {{{"SMALL10", "a longer text than x"}, {"LEAD11", "short"}},
                             {{"SMALL5", ""}, {"LEAD9", "short"}}};
  for (const Changes& second : seconds) {
    long long read_kept = 0, read_parsed = 0;
    std::string endings[2];
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE("write " + std::to_string(nth));
      std::string said[2];
      for (const bool read_all : {false, true}) {
        start(2, src);
        batch({{"SMALL1", "first"}});
        calls.source_read = 0;
        calls.writes = 0;
        calls.failing_write = nth;
        const failure::RecoveryPoint point;
        try {
          batch(second, read_all);
        } catch (const failure::FatalResume&) {
          const std::string log = get("CATASTRO.TXT");
          said[read_all] = log.find("Disk full!") != std::string::npos           ? "D"
                           : log.find("CAN'T WRITE \"TEMP") != std::string::npos ? "W"
                                                                                 : log;
        }
        (read_all ? read_parsed : read_kept) = calls.source_read;
      }
      EXPECT_EQ(said[0], said[1]);
      if (said[1].empty()) break;  // the batch went through: no write was left to fail
      endings[0] += said[0];
      endings[1] += said[1];
    }
    // Both endings came up, and the kept layout spared reading the file again.
    EXPECT_NE(endings[1].find('D'), std::string::npos) << endings[1];
    EXPECT_NE(endings[1].find('W'), std::string::npos) << endings[1];
    EXPECT_LT(read_kept * 2, read_parsed) << read_kept << " " << read_parsed;
  }
}

}  // namespace
}  // namespace msgsrc
