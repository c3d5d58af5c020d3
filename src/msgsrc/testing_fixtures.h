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

}  // namespace msgsrc::testing_support
