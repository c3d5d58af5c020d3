// The endings: the crash box, its texts on the screen, the crash log, and the
// way out (exit, or a resume at the recovery point).
#include "failure/fatal.h"

#include <algorithm>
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
#include "failure/memory.h"
#include "platform/dos/dosappend.h"
#include "platform/pc/display.h"
#include "platform/pc/system.h"
#include "util/datetime.h"
#include "util/hostfiles.h"
#include "util/runmode.h"
#include "util/stdfmt.h"

namespace failure {

namespace {

constexpr const char* kLogName = util::kCrashLog;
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

// Room for a log line (date, time and message) held from start-up, so that
// an ending needs no heap; only a message longer than this takes it.
constexpr std::size_t kLineCap = 4096;

struct FatalModule {
  std::uint16_t level = 0;  // endings entered; never lowered
  bool recovery = false;    // set by tests and fuzz targets only
  int saved_col = 0;        // cursor when the run last resumed at the recovery point
  int saved_row = 0;
  bool in_nested = false;
  EndingHandler handler = nullptr;
  // The entry of the ending in progress, until its log line is written: an
  // ending met before that writes it first.
  bool entry_pending = false;
  const char* format = nullptr;
  util::FmtArgs args{};
  char line[kLineCap] = {};
  // The summary line: where the fault lies and the summary's own format.
  FaultPlace place{};
  const char* summary_format = nullptr;
  char summary[kLineCap] = {};
};

FatalModule g;
// Set once at start-up; a fresh start of the module keeps it.
ContextSource context_source = nullptr;

void raise_level() {
  if (g.level != UINT16_MAX) ++g.level;
}

// The line the crash log gains: date, time, the message by the C printf
// rules, a line end. Null when the message does not fit the fixed storage;
// the stamp is there in any case, *stamp bytes long.
const char* entry_line(const char* format, util::FmtArgs args, std::size_t* len,
                       std::size_t* stamp) {
  *stamp = util::format_into(g.line, kLineCap, "%s %s ", util::fmtdmy(util::curdate()),
                             util::fmttime(util::curtime()));
  const std::size_t text = util::vformat(g.line + *stamp, kLineCap - *stamp, format, args);
  if (*stamp + text + 1 >= kLineCap) return nullptr;
  g.line[*stamp + text] = '\n';
  *len = *stamp + text + 1;
  return g.line;
}

std::size_t add(std::size_t n, std::size_t more) { return std::min(n + more, kLineCap - 1); }

// The place of a fault in a file, if any, and the message in its summary
// form, written into g.summary from n on; the new length.
std::size_t place_and_message(std::size_t n) {
  const FaultPlace& at = g.place;
  if (at.file != nullptr && at.line > 0) {
    n = add(n, util::format_into(g.summary + n, kLineCap - n, "%s:%ld: ", at.file, at.line));
  } else if (at.file != nullptr && at.offset >= 0) {
    n = add(n,
            util::format_into(g.summary + n, kLineCap - n, "%s: byte %lld: ", at.file, at.offset));
  } else if (at.file != nullptr) {
    n = add(n, util::format_into(g.summary + n, kLineCap - n, "%s: ", at.file));
  }
  const char* format = g.summary_format != nullptr ? g.summary_format : g.format;
  return add(n, util::vformat(g.summary + n, kLineCap - n, format, g.args));
}

// The last line on standard error: "modcat: error: ", the place and the
// message, and what became of the crash log (log_state, or nothing when null).
void set_summary(const char* log_state) {
  std::size_t n = place_and_message(util::format_into(g.summary, kLineCap, "modcat: error: "));
  if (log_state != nullptr) {
    n = add(n, util::format_into(g.summary + n, kLineCap - n, " (%s)", log_state));
  }
  platform::set_exit_summary(g.summary, n);
}

// The summary's word on the log when it could not be opened (once more for
// the context line, with again).
void summary_not_logged(const char* what, const char* again) {
  char state[256];
  util::format_into(state, sizeof state, "%s: cannot open %s%s: %s", what, kLogName, again,
                    platform::dos_append_failure());
  set_summary(state);
}

// The entry line of the crash log, and the summary line; false when the log
// cannot be opened or is off.
bool log_entry(const char* format, util::FmtArgs args) {
  g.entry_pending = false;
  std::size_t len = 0, stamp = 0;
  const char* line = entry_line(format, args, &len, &stamp);
  if (!util::run_mode().crash_log) {
    set_summary(nullptr);
    return false;
  }
  const int log = platform::dos_append_open(kLogName);
  if (log < 0) {
    summary_not_logged("not logged", "");
    return false;
  }
  if (line != nullptr) {
    platform::dos_append_write(log, line, len);
  } else {
    const std::string text = util::vformat_string(format, args) + "\n";
    platform::dos_append_write(log, g.line, stamp);
    platform::dos_append_write(log, text.data(), text.size());
  }
  platform::dos_append_close(log);
  set_summary("logged in CATASTRO.TXT");
  return true;
}

[[noreturn]] void nested_ending() {
  // Should the nested ending itself fail, a second try could only recurse.
  if (g.in_nested) std::_Exit(kExitNested);
  g.in_nested = true;
  if (g.entry_pending) log_entry(g.format, g.args);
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

// The two endings' boxes: a fatal error's blinks, running out of memory's is
// steady.
enum class BoxKind { kOutOfMemory, kFatal };

void draw_box(BoxKind kind) {
  std::uint8_t box[kCrashBoxCells * 2];
  std::memcpy(box, crashbox_image(), sizeof box);
  if (kind == BoxKind::kOutOfMemory) {
    for (int i = 0; i < kCrashBoxCells; ++i) box[i * 2 + 1] &= 0x7F;
  }
  console::explodewin(box, 0, 0, kCrashBoxWidth - 1, kCrashBoxHeight - 1, 7, 8);
}

// Where the run was: no first text in this program, and the compiled message
// file with its last message when one is current.
void context_line() {
  const char* first = "";
  const char* second = context_source != nullptr ? context_source() : "";
  if (second == nullptr) second = "";
  const bool any = first[0] != '\0' || second[0] != '\0';
  std::size_t len = 0;
  if (any) {
    console::conprintf("%s,%s\a\n", first, second);
    len = std::min(util::format_into(g.line, kLineCap, "%s,%s\n", first, second), kLineCap - 1);
  }
  if (!util::run_mode().crash_log) return;
  const int log = platform::dos_append_open(kLogName);
  if (log < 0) {
    console::conprintf("(Can't re-open CATASTRO.TXT)\n");
    if (any) summary_not_logged("logged in CATASTRO.TXT but for the context line", " again");
    return;
  }
  platform::dos_append_write(log, g.line, len);
  platform::dos_append_close(log);
}

void set_message(const FaultPlace& place, const char* summary, const char* format,
                 util::FmtArgs args) {
  g.format = format;
  g.args = args;
  g.place = place;
  g.summary_format = summary;
}

void report(BoxKind kind, const FaultPlace& place, const char* summary, const char* format,
            util::FmtArgs args) {
  g.entry_pending = true;
  set_message(place, summary, format, args);
  draw_box(kind);
  console::setwindow(nullptr, kWinLeft, kWinTop, kWinRight, kWinBottom, 0);
  console::locate(kWinLeft, kWinTop);
  console::setcolor(kTextColor);
  console::conprintf("%s %s\n", util::fmtdmy(util::curdate()), util::fmttime(util::curtime()));
  console::vconprintf(format, args);
  console::conprintf("\n");
  const bool logged = log_entry(format, args);
  if (util::run_mode().crash_log && !logged) console::conprintf("(Can't open CATASTRO.TXT)\n");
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
  vfatal_at(FaultPlace{}, nullptr, format, args);
}

void vfatal_at(const FaultPlace& place, const char* summary, const char* format,
               util::FmtArgs args) {
  if (g.handler != nullptr) {
    set_message(place, summary, format, args);
    place_and_message(0);
    hand_over(g.summary);
  }
  enter();
  report(BoxKind::kFatal, place, summary, format, args);
  console::cursorshape(1);
  ending(kResumeFatal);
}

void outofmem() {
  // What the C library may still need comes from here (the time zone, read
  // at the first showing of the time); the ending itself takes nothing from
  // the heap.
  release_reserve();
  if (g.handler != nullptr) hand_over("There is not enough memory to continue.");
  enter();
  // Once more, so that a later fatal error takes the nested ending and the
  // report shows no context line.
  raise_level();
  report(BoxKind::kOutOfMemory, FaultPlace{}, nullptr, "There is not enough memory to continue.",
         util::FmtArgs{});
  console::conprintf("Please either reduce your memory requirements\n");
  console::conprintf("or install more memory, and try again.\n");
  console::setcolor(kNoticeColor);
  console::conprintf("    << Press any key to proceed >>");
  console::getkey();
  ending(kResumeOutOfMemory);
}

void set_recovery_point(bool on) { g.recovery = on; }

void set_ending_handler(EndingHandler handler) { g.handler = handler; }

void set_context_source(ContextSource source) { context_source = source; }

int fatal_level() { return g.level; }

void reset_fatal() {
  g = FatalModule{};
  platform::set_exit_summary("", 0);
  platform::reset_dos_append();
}

}  // namespace failure
