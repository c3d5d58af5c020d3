// The endings: the crash box, its texts on the screen, the crash log, and the
// way out (exit, or a resume at the recovery point).
#include "failure/fatal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/conprintf.h"
#include "console/cursor.h"
#include "console/explode.h"
#include "console/keys.h"
#include "console/screen.h"
#include "failure/crashbox.h"
#include "failure/fatal_testing.h"
#include "platform/dos/dosfile.h"
#include "platform/pc/display.h"
#include "platform/pc/system.h"
#include "util/datetime.h"
#include "util/stdfmt.h"

namespace failure {

namespace {

constexpr const char* kLogName = "CATASTRO.TXT";
constexpr int kResumeFatal = 70;
constexpr int kResumeOutOfMemory = 49;
constexpr int kExitFatal = 90;
constexpr int kExitNested = 80;

// The window inside the box, in screen coordinates.
constexpr int kWinLeft = 12;
constexpr int kWinTop = 10;
constexpr int kWinRight = 70;
constexpr int kWinBottom = 14;

constexpr std::uint8_t kTextColor = 0x4F;    // bright white on red
constexpr std::uint8_t kNoticeColor = 0x4E;  // yellow on red

constexpr const char* kRebootLine =
    "\n         \x10\x10\x10 YOU SHOULD REBOOT YOUR COMPUTER \x11\x11\x11\n";

struct FatalModule {
  std::uint16_t level = 0;  // endings entered; never lowered
  bool recovery = false;    // set by tests and fuzz targets only
  int saved_col = 0;        // cursor when the run last resumed at the recovery point
  int saved_row = 0;
  bool in_nested = false;
  EndingHandler handler = nullptr;
  bool crash_log = true;  // off in a dry run, which leaves the directory alone
};

FatalModule g;
// Set once at start-up; a fresh start of the module keeps it.
ContextSource context_source = nullptr;

void raise_level() {
  if (g.level != UINT16_MAX) ++g.level;
}

[[noreturn]] void nested_ending() {
  // Should the nested ending itself fail, a second try could only recurse.
  if (g.in_nested) std::_Exit(kExitNested);
  g.in_nested = true;
  console::setwindow(nullptr, kWinLeft, kWinTop, kWinRight, kWinBottom, 0);
  console::locate(g.saved_col, g.saved_row);
  console::setcolor(kNoticeColor);
  console::conprintf(kRebootLine);
  console::cursortrack(1);
  console::locate(0, 23);
  platform::exit_program(kExitNested);
}

// Common entry of both endings; returns only into the first one.
void enter() {
  console::cursorshape(1);
  raise_level();
  platform::display_begin_ending();
  if (g.level >= 2) nested_ending();
}

void draw_box(int kind) {
  std::uint8_t box[kCrashBoxCells * 2];
  std::memcpy(box, crashbox_image(), sizeof box);
  // Memory exhaustion gets a steady frame.
  if (kind == 0) {
    for (int i = 0; i < kCrashBoxCells; ++i) box[i * 2 + 1] &= 0x7F;
  }
  console::explodewin(box, 0, 0, kCrashBoxWidth - 1, kCrashBoxHeight - 1, 7, 8);
}

// The message by the C printf rules. Short messages are formatted without
// touching the heap, so that the out-of-memory ending does not need it.
void write_message(platform::DosFile* f, const char* format, util::FmtArgs args) {
  char buf[512];
  const std::size_t len = util::vformat(buf, sizeof buf, format, args);
  if (len < sizeof buf) {
    platform::dos_fwrite(buf, 1, len, f);
    return;
  }
  const std::string text = util::vformat_string(format, args);
  platform::dos_fwrite(text.data(), 1, text.size(), f);
}

// The entry line of the crash log; false when the log cannot be opened.
bool log_entry(const char* format, util::FmtArgs args) {
  platform::DosFile* f = platform::dos_fopen(kLogName, "at");
  if (f == nullptr) return false;
  platform::dos_fputs(util::fmtdmy(util::curdate()), f);
  platform::dos_fputs(" ", f);
  platform::dos_fputs(util::fmttime(util::curtime()), f);
  platform::dos_fputs(" ", f);
  write_message(f, format, args);
  platform::dos_fputs("\n", f);
  platform::dos_fclose(f);
  return true;
}

// Where the run was: no first text in this program, and the compiled message
// file with its last message when one is current.
void context_line() {
  const char* first = "";
  const char* second = context_source != nullptr ? context_source() : "";
  if (second == nullptr) second = "";
  const bool any = first[0] != '\0' || second[0] != '\0';
  if (any) console::conprintf("%s,%s\a\n", first, second);
  if (!g.crash_log) return;
  platform::DosFile* f = platform::dos_fopen(kLogName, "at");
  if (f == nullptr) {
    console::conprintf("(Can't re-open CATASTRO.TXT)\n");
    return;
  }
  if (any) {
    platform::dos_fputs(first, f);
    platform::dos_fputs(",", f);
    platform::dos_fputs(second, f);
    platform::dos_fputs("\n", f);
  }
  platform::dos_fclose(f);
}

void report(int kind, const char* format, util::FmtArgs args) {
  draw_box(kind);
  console::setwindow(nullptr, kWinLeft, kWinTop, kWinRight, kWinBottom, 0);
  console::locate(kWinLeft, kWinTop);
  console::setcolor(kTextColor);
  console::conprintf("%s %s\n", util::fmtdmy(util::curdate()), util::fmttime(util::curtime()));
  console::vconprintf(format, args);
  console::conprintf("\n");
  if (g.crash_log && !log_entry(format, args)) console::conprintf("(Can't open CATASTRO.TXT)\n");
  if (g.level == 1) context_line();
}

[[noreturn]] void ending(int resume_value) {
  if (!g.recovery) {
    console::conprintf("\n\nUnexpected exit, no recovery method supplied...\n");
    console::locate(0, 23);
    platform::exit_program(kExitFatal);
  }
  g.saved_col = console::curcol();
  g.saved_row = console::currow();
  throw FatalResume{resume_value};
}

// The handler's ending; it does not come back, and should it, the run ends
// as after any fatal error.
[[noreturn]] void hand_over(const char* message) {
  g.handler(message);
  std::_Exit(kExitFatal);
}

}  // namespace

void vfatal(const char* format, util::FmtArgs args) {
  if (g.handler != nullptr) hand_over(util::vformat_string(format, args).c_str());
  enter();
  report(1, format, args);
  console::cursorshape(1);
  ending(kResumeFatal);
}

void outofmem() {
  if (g.handler != nullptr) hand_over("There is not enough memory to continue.");
  enter();
  // Once more, so that a later fatal error takes the nested ending and the
  // report shows no context line.
  raise_level();
  report(0, "There is not enough memory to continue.", util::FmtArgs{});
  console::conprintf("Please either reduce your memory requirements\n");
  console::conprintf("or install more memory, and try again.\n");
  console::setcolor(kNoticeColor);
  console::conprintf("    << Press any key to proceed >>");
  console::getkey();
  ending(kResumeOutOfMemory);
}

void set_recovery_point(bool on) { g.recovery = on; }

void set_ending_handler(EndingHandler handler) { g.handler = handler; }

void set_crash_log(bool on) { g.crash_log = on; }

void set_context_source(ContextSource source) { context_source = source; }

int fatal_level() { return g.level; }

void reset_fatal() { g = FatalModule{}; }

}  // namespace failure
