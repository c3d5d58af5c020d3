// For the tests of the message-source units: fixtures that start each test in
// a directory of its own with the reader, the languages and the rewrite's
// other state fresh.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "msgfile/langs.h"
#include "msgsrc/changes.h"
#include "msgsrc/optblock.h"
#include "msgsrc/preview.h"
#include "platform/dos/cleanup.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/fileseam.h"
#include "platform/dos/testing_tempdir.h"

namespace msgsrc::testing_support {

// The block reader over a source file SRC.MSG, with three languages.
class SourceFileTest : public platform::testing_support::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    reset_optblock();
    msgfile::reset_langs();
    msgfile::nlingo = 3;
  }
  void TearDown() override {
    if (src_ != nullptr) platform::dos_fclose(src_);
    reset_optblock();
    msgfile::reset_langs();
    TempDirTest::TearDown();
  }

  // Lays out SRC.MSG and makes it the reader's source.
  void open_source(const std::string& bytes) {
    put("SRC.MSG", bytes);
    src_ = platform::dos_fopen("SRC.MSG", "rb");
    ASSERT_NE(src_, nullptr);
    optbuf(0x4000);
    optsource(src_, "SRC.MSG");
  }

  platform::DosFile* src_ = nullptr;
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
    platform::reset_cleanup();
    reset_changes();
    reset_optblock();
    msgfile::reset_langs();
  }
};

}  // namespace msgsrc::testing_support
