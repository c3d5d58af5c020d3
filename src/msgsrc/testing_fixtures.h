// For the tests of the message-source units: fixtures that start each test in
// a directory of its own with the reader, the languages and the rewrite's
// other state fresh.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "msgfile/langs.h"
#include "msgsrc/applyem.h"
#include "msgsrc/changes.h"
#include "msgsrc/optblock.h"
#include "msgsrc/preview.h"
#include "platform/dos/cleanup.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/fileseam.h"
#include "platform/dos/testing_tempdir.h"
#include "util/runmode.h"

namespace msgsrc::testing_support {

// A block reader over a source file SRC.MSG, with three languages.
class SourceFileTest : public platform::testing_support::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    msgfile::reset_langs();
    msgfile::nlingo = 3;
  }
  void TearDown() override {
    close_source();
    msgfile::reset_langs();
    TempDirTest::TearDown();
  }

  // Lays out SRC.MSG and makes a reader of it (one that holds its pieces,
  // unless hold is false).
  BlockReader& open_source(const std::string& bytes, bool hold = true) {
    close_source();
    put("SRC.MSG", bytes);
    src_ = platform::dos_fopen("SRC.MSG", "rb");
    EXPECT_NE(src_, nullptr);
    reader_.emplace(src_, "SRC.MSG", cant_read, hold);
    return *reader_;
  }
  void close_source() {
    reader_.reset();
    if (src_ != nullptr) platform::dos_fclose(src_);
    src_ = nullptr;
  }

  platform::DosFile* src_ = nullptr;
  std::optional<BlockReader> reader_;
};

// Rewrites from a fresh start: the file table, the ending's cleanup, the
// change list, the reader, the languages and the dry run's preview.
class RewriteTest : public platform::testing_support::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    reset_all();
  }
  void TearDown() override {
    reset_all();
    TempDirTest::TearDown();
  }
  static void reset_all() {
    platform::reset_file_ops();
    reset_preview();
    util::reset_run_mode();
    reset_applyem();
    platform::reset_cleanup();
    reset_changes();
    msgfile::reset_langs();
  }
};

// Sources the program accepts, put together from the pieces of the format
// that its writer has to keep apart: escapes, line ends and commas in texts,
// empty slots, and rests of line that begin behind a CR or NUL with ',' or
// '{', characters that otherwise continue the alternates.
struct SourceGen {
  unsigned state;
  unsigned next(unsigned n) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % n;
  }
  template <std::size_t N>
  const char* pick(const char* const (&a)[N]) {
    return a[next(N)];
  }
  std::string text() {
    static const char* const kBits[] = {"a",  "Zz 9", " ",  "~}",   "~~", "~|", "~]",
                                        "~q", "|]",   ",{", "\r\n", "\n", "\r", "\t"};
    std::string t;
    for (unsigned n = next(6); n > 0; --n) t += pick(kBits);
    return t;
  }
  std::string name() {
    static const char* const kChars = "ABCXYZ0189abz";
    std::string n;
    for (unsigned len = 1 + next(8); len > 0; --len) n += kChars[next(13)];
    return n;
  }
  std::string source(int languages, std::vector<std::string>& names) {
    static const char* const kLeads[] = {"", "", "; note\r\n", "{ x\r\n", "  ", "a b: "};
    static const char* const kGaps[] = {" ", "", ": ", "\t"};
    static const char* const kRests[] = {" T",      " S 8",   "",    " (x y) N", "\r, T",
                                         "\r{y} T", "\r,{y}", "\r{", "\r,\r"};
    std::string src;
    for (unsigned blocks = 1 + next(5); blocks > 0; --blocks) {
      names.push_back(name());
      src += pick(kLeads) + names.back() + pick(kGaps) + "{" + text() + "}";
      for (int commas = static_cast<int>(next(languages)); commas > 0; --commas) {
        src += ",";
        if (next(2) == 1) src += "{" + text() + "}";
      }
      // A NUL, which the reader drops like a CR, cannot stand in a C string.
      src += next(8) == 0 ? std::string("\0,x", 3) : std::string(pick(kRests));
      src += next(3) == 0 ? "\n" : "\r\n";
    }
    if (next(3) == 0) src += " ; end\r\n";
    return src;
  }
};

}  // namespace msgsrc::testing_support
