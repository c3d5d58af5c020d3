#include "platform/pc/system.h"

#include <signal.h>
#include <sys/time.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/dos/dosfile.h"
#include "platform/dos/testing_env.h"
#include "platform/dos/testing_tempdir.h"
#include "platform/pc/display.h"
#include "platform/pc/video.h"

namespace platform {
namespace {

class SystemDeathTest : public testing_support::TempDirTest {};

// The child of each death test writes a few cells, some text and a file, then
// leaves through the one exit path.
[[noreturn]] void run_and_exit(int code, const char* dump) {
  if (dump != nullptr) platform::testing_support::set_env("MODCAT_SCREEN_DUMP", dump);
  std::uint8_t* cells = color_memory();
  cells[0] = 'A';
  cells[1] = 0x4F;
  cells[kVideoBytes - 2] = 0xDB;
  cells[kVideoBytes - 1] = 0xDE;
  DosFile* f = dos_fopen("open.txt", "wb");
  dos_fputs("unflushed", f);
  display_glyph('o');
  display_glyph('k');
  display_begin_ending();
  display_glyph('E');
  display_glyph('N');
  display_glyph('D');
  exit_program(code);
}

TEST_F(SystemDeathTest, ExitWritesTheDumpFlushesFilesAndEndsTheText) {
  EXPECT_EXIT(run_and_exit(90, "screen.bin"), testing::ExitedWithCode(90), "^END\n$");
  const std::string dump = get("screen.bin");
  ASSERT_EQ(dump.size(), kVideoBytes);
  EXPECT_EQ(dump.substr(0, 4), std::string("A\x4F \x07"));
  EXPECT_EQ(dump.substr(kVideoBytes - 2), "\xDB\xDE");
  EXPECT_EQ(get("open.txt"), "unflushed");
}

TEST_F(SystemDeathTest, EveryExitCodeAndNoDumpWithoutTheVariable) {
  for (int code : {0, 80}) {
    platform::testing_support::unset_env("MODCAT_SCREEN_DUMP");
    EXPECT_EXIT(run_and_exit(code, nullptr), testing::ExitedWithCode(code), "END");
  }
  EXPECT_FALSE(present("screen.bin"));
  EXPECT_EXIT(run_and_exit(0, "dump0.bin"), testing::ExitedWithCode(0), "END");
  EXPECT_EQ(get("dump0.bin").size(), kVideoBytes);
}

TEST_F(SystemDeathTest, ADumpThatCannotBeWrittenIsSaid) {
  EXPECT_EXIT(run_and_exit(90, "no/such/dir/screen.bin"), testing::ExitedWithCode(90),
              "cannot write the screen dump to 'no/such/dir/screen.bin'");
}

// Whatever else the exit says, an ending's summary is the last line, shown
// as the screen shows it: a line break as a blank, a control as \xNN, a byte
// from 80h as its glyph.
TEST_F(SystemDeathTest, TheSummaryOfAnEndingIsTheLastLine) {
  EXPECT_EXIT(
      {
        queue_exit_line("modcat: warning: a warning");
        const char summary[] = "modcat: error: TWO\nLINES\x07 \xDB";
        set_exit_summary(summary, sizeof summary - 1);
        run_and_exit(90, "no/such/dir/screen.bin");
      },
      testing::ExitedWithCode(90),
      "cannot write the screen dump to 'no/such/dir/screen.bin'\nmodcat: warning: a warning\n"
      "modcat: error: TWO LINES\\\\x07 \xE2\x96\x88\n$");
}

TEST_F(SystemDeathTest, QueuedExitLinesComeAfterTheTextAndBeforeTheExit) {
  EXPECT_EXIT(
      {
        queue_exit_line("first");
        queue_exit_line("sec\x1B[2Jond\x7F");
        run_and_exit(0, nullptr);
      },
      testing::ExitedWithCode(0), "^END\nfirst\nsec\\\\x1B\\[2Jond\\\\x7F\n$");
}

#ifndef _WIN32  // POSIX signals
void on_alarm(int) {}

// A signal in the middle of a pause must not cut it short: the pause takes up
// the rest of its time. (How close to the time it ends is for benchmarks;
// that it does not end early is the contract.)
TEST(SystemTest, PauseWaitsItsTimeThroughSignals) {
  struct sigaction quiet {};
  quiet.sa_handler = on_alarm;  // no SA_RESTART: the sleep sees EINTR
  struct sigaction saved {};
  ASSERT_EQ(::sigaction(SIGALRM, &quiet, &saved), 0);
  itimerval every{{0, 3000}, {0, 3000}};  // every 3 ms
  ASSERT_EQ(::setitimer(ITIMER_REAL, &every, nullptr), 0);
  const auto start = std::chrono::steady_clock::now();
  pause_ms(40);
  const auto waited = std::chrono::steady_clock::now() - start;
  itimerval off{};
  ::setitimer(ITIMER_REAL, &off, nullptr);
  ::sigaction(SIGALRM, &saved, nullptr);
  EXPECT_GE(waited, std::chrono::milliseconds(40));
  pause_ms(0);  // no time at all is no wait
}
#endif

}  // namespace
}  // namespace platform
