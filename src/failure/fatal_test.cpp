#include "failure/fatal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>

#include "console/cursor.h"
#include "console/explode.h"
#include "console/keys.h"
#include "console/screen.h"
#include "failure/crashbox.h"
#include "failure/fatal_testing.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/fileseam.h"
#include "platform/dos/testing_env.h"
#include "platform/pc/clock.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/presenter.h"
#include "platform/pc/video.h"
#include "util/runmode.h"

namespace failure {
namespace {

namespace fs = std::filesystem;

const platform::DosDate kDate{1994, 3, 7, 1};
const platform::DosTime kTime{13, 5, 8, 0};
constexpr const char* kStamp = "07-MAR-94 13:05:08 ";

void fresh_run() {
  platform::reset_video();
  platform::reset_keyboard();
  console::reset_screen();
  console::reset_explode();
  console::reset_keys();
  console::reset_cursor();
  reset_fatal();
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each test runs in a host directory of its own and with a frozen clock.
class EndingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() /
           ("modcat-fatal-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(rd()));
    fs::create_directories(dir_);
    platform::set_clock_for_tests(&kDate, &kTime);
    fresh_run();
  }
  void TearDown() override {
    platform::set_clock_for_tests(nullptr, nullptr);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string log() const { return read_file(dir_ / "CATASTRO.TXT"); }
  void enter_dir() const { fs::current_path(dir_); }

  fs::path dir_;
};

using FatalDeathTest = EndingTest;

TEST_F(FatalDeathTest, ExitsWithNinetyAndAppendsOneLinePerRun) {
  EXPECT_EXIT(
      {
        enter_dir();
        fatal("GMDNAM: CAN'T OPEN \"%s\"", "X.MDF");
      },
      ::testing::ExitedWithCode(90),
      "07-MAR-94 13:05:08\nGMDNAM: CAN'T OPEN \"X.MDF\"\n.*Unexpected exit, no recovery method "
      "supplied\\.\\.\\.");
  EXPECT_EQ(log(), std::string(kStamp) + "GMDNAM: CAN'T OPEN \"X.MDF\"\r\n");

  // The screen follows the console's rules, the log the C printf rules.
  EXPECT_EXIT(
      {
        enter_dir();
        fatal("MODULE %3.3d", 7);
      },
      ::testing::ExitedWithCode(90), "MODULE   7\n");
  EXPECT_EQ(log(),
            std::string(kStamp) + "GMDNAM: CAN'T OPEN \"X.MDF\"\r\n" + kStamp + "MODULE 007\r\n");
}

TEST_F(FatalDeathTest, AnUnwritableLogIsNotedInTheBox) {
  fs::create_directory(dir_ / "CATASTRO.TXT");
  EXPECT_EXIT(
      {
        enter_dir();
        fatal("NO LOG");
      },
      ::testing::ExitedWithCode(90),
      "NO LOG\n\\(Can't open CATASTRO.TXT\\)\n\\(Can't re-open CATASTRO.TXT\\)\n.*\n"
      "modcat: error: NO LOG \\(not logged: cannot open CATASTRO\\.TXT: Is a directory\\)\n$");
}

// Whatever else an ending writes, its last line on standard error says in one
// piece what failed, where, and whether the crash log has it.
TEST_F(FatalDeathTest, TheLastLineOnStandardErrorSummarisesTheEnding) {
  static const struct {
    const char* what;
    void (*end)();
    const char* last;  // a pattern of the last line
  } cases[] = {
      {"logged", [] { fatal("GMDNAM: CAN'T OPEN \"%s\"", "X.MDF"); },
       "modcat: error: GMDNAM: CAN'T OPEN \"X\\.MDF\" \\(logged in CATASTRO\\.TXT\\)"},
      {"one line, controls shown, glyphs as on the screen",
       [] { fatal("TWO\nLINES\a %s", "\xDB"); },
       "modcat: error: TWO LINES\\\\x07 \xE2\x96\x88 \\(logged in CATASTRO\\.TXT\\)"},
      {"a line of a file",
       [] {
         fatal_at(FaultPlace{"NORVEX.CFG", 3}, "BAD %d", 0);
       },
       "modcat: error: NORVEX\\.CFG:3: BAD 0 \\(logged in CATASTRO\\.TXT\\)"},
      {"a byte of a file",
       [] {
         fatal_at(FaultPlace{"MODINFO.MCV", 0, 1234}, "CUT");
       },
       "modcat: error: MODINFO\\.MCV: byte 1234: CUT \\(logged in CATASTRO\\.TXT\\)"},
      {"a summary of its own",
       [] {
         fatal_at_summarised(FaultPlace{"MODINFO.MSG", 12}, "No \"}\" after %s",
                             "No \"}\" after %s in the .MSG file", "X");
       },
       "modcat: error: MODINFO\\.MSG:12: No \"}\" after X \\(logged in CATASTRO\\.TXT\\)"},
      {"out of memory",
       [] {
         if (std::freopen("/dev/null", "r", stdin) == nullptr) std::abort();
         outofmem();
       },
       "modcat: error: There is not enough memory to continue\\. \\(logged in CATASTRO\\.TXT\\)"},
      {"no crash log in a dry run",
       [] {
         util::set_run_mode({.crash_log = false});
         fatal("DRY");
       },
       "modcat: error: DRY"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(
        {
          enter_dir();
          c.end();
        },
        ::testing::ExitedWithCode(90), std::string("\n") + c.last + "\n$");
    std::error_code ec;
    fs::remove(dir_ / "CATASTRO.TXT", ec);
  }
}

TEST_F(FatalDeathTest, OutOfMemoryWaitsForAKeyThatTheEndOfInputGives) {
  EXPECT_EXIT(
      {
        enter_dir();
        // No input at all: the key wait must return at once.
        if (std::freopen("/dev/null", "r", stdin) == nullptr) std::abort();
        outofmem();
      },
      ::testing::ExitedWithCode(90),
      "There is not enough memory to continue\\.\nPlease either reduce your memory "
      "requirements\nor install more memory, and try again\\.\n    << Press any key to "
      "proceed >>\n\nUnexpected exit");
  EXPECT_EQ(log(), std::string(kStamp) + "There is not enough memory to continue.\r\n");
}

TEST_F(FatalDeathTest, ACurrentCompiledFileAddsTheContextLine) {
  EXPECT_EXIT(
      {
        enter_dir();
        set_context_source([] { return "MSG:MODINFO.MCV/12"; });
        fatal("BAD TEXT");
      },
      ::testing::ExitedWithCode(90), "BAD TEXT\n,MSG:MODINFO.MCV/12\n\n\nUnexpected exit");
  EXPECT_EQ(log(), std::string(kStamp) + "BAD TEXT\r\n,MSG:MODINFO.MCV/12\r\n");
}

TEST_F(FatalDeathTest, WithoutTheCrashLogTheBoxAndTextStayAndNoFileIsWritten) {
  EXPECT_EXIT(
      {
        enter_dir();
        util::set_run_mode({.crash_log = false});
        set_context_source([] { return "MSG:MODINFO.MCV/3"; });
        fatal("DRY");
      },
      ::testing::ExitedWithCode(90), "DRY\n,MSG:MODINFO.MCV/3\n\n\nUnexpected exit");
  EXPECT_TRUE(fs::is_empty(dir_));
}

// After a resume at the recovery point, any further ending only shows the
// reboot line and exits with 80, logging nothing.
[[noreturn]] void end_twice(bool memory_second) {
  set_recovery_point(true);
  try {
    fatal("FIRST");
  } catch (const FatalResume&) {
  }
  if (memory_second) outofmem();
  fatal("SECOND");
}

TEST_F(FatalDeathTest, AnEndingAfterAnotherExitsWithEighty) {
  for (const bool memory_second : {false, true}) {
    EXPECT_EXIT(
        {
          enter_dir();
          end_twice(memory_second);
        },
        ::testing::ExitedWithCode(80),
        "FIRST\n\n         \xE2\x96\xBA\xE2\x96\xBA\xE2\x96\xBA YOU SHOULD REBOOT YOUR COMPUTER "
        "\xE2\x97\x84\xE2\x97\x84\xE2\x97\x84\n"
        "modcat: error: FIRST \\(logged in CATASTRO.TXT\\)\n$");
  }
  EXPECT_EQ(log(), std::string(kStamp) + "FIRST\r\n" + kStamp + "FIRST\r\n");
}

// Where the reboot line stands: on the row after the one the cursor was
// saved on at the resume, in yellow on red.
TEST_F(FatalDeathTest, TheRebootLineStandsAtTheSavedCursor) {
  const fs::path dump = dir_ / "screen.bin";
  EXPECT_EXIT(
      {
        enter_dir();
        platform::testing_support::set_env("MODCAT_SCREEN_DUMP", dump.string().c_str());
        end_twice(false);
      },
      ::testing::ExitedWithCode(80), "REBOOT");
  const std::string screen = read_file(dump);
  ASSERT_EQ(screen.size(), 4000u);
  auto text = [&](int col, int row, int len) {
    std::string t;
    for (int i = 0; i < len; ++i) t += screen[((row * 80) + col + i) * 2];
    return t;
  };
  EXPECT_EQ(text(12, 11, 5), "FIRST");
  EXPECT_EQ(text(12, 13, 48), "         \x10\x10\x10 YOU SHOULD REBOOT YOUR COMPUTER \x11\x11\x11");
  EXPECT_EQ(static_cast<unsigned char>(screen[(13 * 80 + 21) * 2 + 1]), 0x4E);
}

// A fatal error raised inside the ending (here by the crash log's open) takes
// the nested ending: its message is not shown, and the run ends with 80.
TEST_F(FatalDeathTest, AFatalErrorInsideTheEndingEndsWithEighty) {
  EXPECT_EXIT(
      {
        enter_dir();
        platform::file_ops().open = [](const char*, int, unsigned) -> int { fatal("INNER"); };
        fatal("OUTER");
      },
      ::testing::ExitedWithCode(80),
      "OUTER\n\n         \xE2\x96\xBA\xE2\x96\xBA\xE2\x96\xBA YOU SHOULD REBOOT");
}

// Memory that runs out while the box is drawn (here in the display's pause)
// ends the run with 80, but only once the first ending's log line is written.
class RunsOutWhilePausing final : public platform::Presenter {
 public:
  void glyph(std::uint8_t) override {}
  void newline() override {}
  void scrolled(int, int, int, int) override {}
  void flush() override {}
  void bell(unsigned) override {}
  void begin_ending() override {}
  void pause(unsigned) override { outofmem(); }
  void shutdown() override {}
};

TEST_F(FatalDeathTest, AnEndingWhileTheBoxIsDrawnLogsTheFirstOneBeforeEnding) {
  for (const bool memory_first : {false, true}) {
    EXPECT_EXIT(
        {
          enter_dir();
          platform::set_presenter_for_tests(std::make_unique<RunsOutWhilePausing>());
          if (memory_first) outofmem();
          fatal("OUTER");
        },
        ::testing::ExitedWithCode(80), "");
    const std::string first = memory_first ? "There is not enough memory to continue." : "OUTER";
    EXPECT_EQ(log(), std::string(kStamp) + first + "\r\n");
    fs::remove(dir_ / "CATASTRO.TXT");
  }
}

// Should even the nested ending fail (here the exit path's flush of an open
// file ends the run again), the run still ends with 80 instead of recursing.
TEST_F(FatalDeathTest, AFailingNestedEndingDoesNotRecurse) {
  EXPECT_EXIT(
      {
        enter_dir();
        platform::DosFile* f = platform::dos_fopen("DATA.BIN", "wb");
        if (f == nullptr) std::abort();
        platform::dos_fputc('x', f);
        platform::file_ops().write = [](int, const void*, std::size_t) -> long { fatal("WRITE"); };
        fatal("OUTER");
      },
      ::testing::ExitedWithCode(80), "YOU SHOULD REBOOT");
}

// The box, read back from video memory after a resume at the recovery point.
class FatalTest : public EndingTest {
 protected:
  void SetUp() override {
    EndingTest::SetUp();
    saved_dir_ = fs::current_path();
    enter_dir();
    // A screen that shows the shadow.
    std::uint8_t* m = platform::color_memory();
    for (std::size_t i = 0; i < platform::kVideoBytes; i += 2) {
      m[i] = '.';
      m[i + 1] = 0x70;
    }
  }
  void TearDown() override {
    set_recovery_point(false);
    reset_fatal();
    fs::current_path(saved_dir_);
    EndingTest::TearDown();
  }

  static int ch(int col, int row) { return platform::color_memory()[(row * 80 + col) * 2]; }
  static int attr(int col, int row) { return platform::color_memory()[(row * 80 + col) * 2 + 1]; }
  static std::string text(int col, int row, int len) {
    std::string s;
    for (int i = 0; i < len; ++i) s += static_cast<char>(ch(col + i, row));
    return s;
  }

  fs::path saved_dir_;

  // Every cell of the box shows the image, but for the texts given per row of
  // the window (from column 12), which stand in the inside's colour or in
  // their own.
  static void expect_box(int outer_attr, const std::string (&rows)[5], int last_row_attr) {
    const std::uint8_t* image = crashbox_image();
    for (int r = 0; r < kCrashBoxHeight; ++r) {
      for (int c = 0; c < kCrashBoxWidth; ++c) {
        const int sc = c + 7;
        const int sr = r + 8;
        const int wr = sr - 10;
        const int wc = sc - 12;
        int want_ch = image[(r * 80 + c) * 2];
        int want_attr = image[(r * 80 + c) * 2 + 1];
        if (want_attr == 0xDE) want_attr = outer_attr;
        if (wr >= 0 && wr < 5 && wc >= 0 && wc < static_cast<int>(rows[wr].size())) {
          want_ch = static_cast<unsigned char>(rows[wr][wc]);
          if (wr == 4) want_attr = last_row_attr;
        }
        ASSERT_EQ(ch(sc, sr), want_ch) << "cell " << sc << "," << sr;
        ASSERT_EQ(attr(sc, sr), want_attr) << "cell " << sc << "," << sr;
      }
    }
    for (int c = 9; c <= 73; ++c) ASSERT_EQ(attr(c, 17), 0x00) << "shadow " << c;
    for (int r = 9; r <= 17; ++r) {
      ASSERT_EQ(attr(74, r), 0x00) << "shadow row " << r;
      ASSERT_EQ(attr(75, r), 0x00) << "shadow row " << r;
    }
    EXPECT_EQ(attr(76, 12), 0x70);
    EXPECT_EQ(attr(8, 17), 0x70);
  }
};

// Runs an ending with the recovery point set; returns the resume value.
int resume_value(void (*end)()) {
  RecoveryPoint point;
  try {
    end();
  } catch (const FatalResume& resume) {
    return resume.value;
  }
  return -1;  // an ending never comes back
}

TEST_F(FatalTest, FatalDrawsTheBlinkingBoxAndResumesWithSeventy) {
  console::cursorshape(0);
  EXPECT_EQ(resume_value([] { fatal("DISK %s FULL", "C:"); }), 70);
  EXPECT_EQ(fatal_level(), 1);
  EXPECT_EQ(console::curshape(), 1);
  const std::string rows[5] = {"07-MAR-94 13:05:08", "DISK C: FULL", "", "", ""};
  expect_box(0xDE, rows, 0x4F);
  EXPECT_EQ(log(), std::string(kStamp) + "DISK C: FULL\r\n");
}

// The resume unwinds: the frames between the recovery point and the ending
// run their destructors, as a rewrite's open files and names need.
TEST_F(FatalTest, AResumeRunsTheDestructorsOfTheFramesBetween) {
  static bool released;
  released = false;
  struct Owner {
    ~Owner() { released = true; }
  };
  EXPECT_EQ(resume_value([] {
              Owner owner;
              fatal("INSIDE");
            }),
            70);
  EXPECT_TRUE(released);
}

TEST_F(FatalTest, OutOfMemoryDrawsASteadyBoxWaitsAndResumesWithFortyNine) {
  const std::uint16_t key = 0x1C0D;
  platform::push_keys_for_tests(&key, 1);
  EXPECT_EQ(resume_value(outofmem), 49);
  EXPECT_EQ(fatal_level(), 2);
  EXPECT_EQ(console::keyready(), 0);  // the key was taken
  const std::string rows[5] = {"07-MAR-94 13:05:08", "There is not enough memory to continue.",
                               "Please either reduce your memory requirements",
                               "or install more memory, and try again.",
                               "    << Press any key to proceed >>"};
  expect_box(0x5E, rows, 0x4E);
  EXPECT_EQ(log(), std::string(kStamp) + "There is not enough memory to continue.\r\n");
}

}  // namespace
}  // namespace failure
