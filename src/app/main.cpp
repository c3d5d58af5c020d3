// modcat: keeps the help catalogue of a host's add-on modules.
//
//   modcat         build mode: list the modules of the current directory and
//                  write their names and help screens into MODINFO.MSG
//   modcat SAVE    write the help screens stored in MODINFO.MCV back out
#include <cstdio>
#include <string>

#include "app/driver.h"
#include "app/helpbuf.h"
#include "app/helpexport.h"
#include "app/listing.h"
#include "app/options.h"
#include "failure/fatal.h"
#include "failure/memory.h"
#include "msgfile/mcv.h"
#include "platform/dos/cleanup.h"
#include "platform/dos/runlock.h"
#include "platform/pc/system.h"
#include "platform/terminal/terminal_presenter.h"
#include "util/runmode.h"
#include "util/warnings.h"

namespace {

using app::kUsageStatus;

int usage_error(const std::string& what) { return app::usage_error("modcat", what); }

// A word that names a directory is most likely meant as the host directory,
// which the program never took from its words: say how to ask for it.
bool names_a_directory(const app::Options& opts) {
  for (const std::string& word : opts.words) {
    if (!app::holds_save(word) && platform::is_directory(word.c_str())) {
      std::fprintf(stderr, "modcat: '%s' is a directory; to work there, run: modcat -C %s\n",
                   word.c_str(), word.c_str());
      return true;
    }
  }
  return false;
}

// Another run held the directory for the whole wait: nothing was done, try
// again later (EX_TEMPFAIL).
constexpr int kBusyStatus = 75;

void say_waiting(const char* dir) {
  std::fprintf(stderr, "modcat: waiting for another modcat run in '%s'\n", dir);
  std::fflush(stderr);
}

// Takes the run lock before anything is read that a run rewrites: alone for a
// run that writes, beside other readers for one that does not. A run that
// writes then removes what a killed run left. False when the wait ran out.
bool hold_run_lock(bool writes, unsigned wait_seconds) {
  std::string reason;
  const auto kind = writes ? platform::RunLockKind::kExclusive : platform::RunLockKind::kShared;
  switch (platform::lock_run(kind, wait_seconds, say_waiting, &reason)) {
    case platform::RunLockResult::kTimedOut:
      std::fprintf(stderr,
                   "modcat: gave up after %u second%s waiting for another modcat run in '%s'; "
                   "nothing was done\n",
                   wait_seconds, wait_seconds == 1 ? "" : "s",
                   platform::current_directory().c_str());
      return false;
    case platform::RunLockResult::kNoLocks:
      // What an unlocked run could take for litter may be another run's work.
      util::warn("'%s' cannot be locked (%s): other modcat runs are not kept out",
                 platform::current_directory().c_str(), reason.c_str());
      return true;
    case platform::RunLockResult::kHeld:
      break;
  }
  if (writes) {
    for (const std::string& name : platform::take_over_scratch_record()) {
      util::warn("removed '%s' left by an interrupted run", name.c_str());
    }
  }
  return true;
}

bool enter_directories(const app::Options& opts) {
  for (const std::string& dir : opts.directories) {
    std::string reason;
    if (!platform::enter_directory(dir.c_str(), &reason)) {
      std::fprintf(stderr, "modcat: cannot enter '%s': %s\n", dir.c_str(), reason.c_str());
      return false;
    }
  }
  return true;
}

// A run in a directory that is no host's would only leave a crash log
// behind: it stops before it starts, naming what it looked for. SAVE mode
// also has a host in the compiled file it would read.
int refuse_no_host(bool save) {
  std::string files = "NORVEX.CFG or MODINFO.MSG";
  std::string elsewhere;
  if (save) {
    const std::string compiled = msgfile::mcvpath(app::kCompiledFile);
    if (compiled == app::kCompiledFile) {
      files = std::string("NORVEX.CFG, MODINFO.MSG or ") + app::kCompiledFile;
    } else {
      elsewhere = ", and no '" + compiled + "'";
    }
  }
  std::fprintf(stderr,
               "modcat: no %s in '%s'%s: run modcat in the host's directory, or use -C DIR\n",
               files.c_str(), platform::current_directory().c_str(), elsewhere.c_str());
  return kUsageStatus;
}

}  // namespace

int main(int argc, char** argv) {
  failure::install_new_handler();
  const app::Options opts = app::parse_options(argc, argv);
  switch (opts.action) {
    case app::Options::Action::kHelp:
      platform::make_stdout_product();
      platform::write_stdout(app::usage_text());
      return platform::finish_stdout("modcat", 0);
    case app::Options::Action::kVersion:
      platform::make_stdout_product();
      platform::write_stdout("modcat " MODCAT_VERSION "\n");
      return platform::finish_stdout("modcat", 0);
    case app::Options::Action::kUsageError:
      return usage_error(opts.error);
    case app::Options::Action::kRun:
      break;
  }
  if (names_a_directory(opts) || !enter_directories(opts)) return kUsageStatus;
  const bool save = app::wants_save_mode(opts.words);
  if (save && opts.check) return usage_error("--check works in build mode only");
  if (!app::is_host_directory() && !(save && app::compiled_file_found())) {
    return refuse_no_host(save);
  }
  // Only a single word holding SAVE chooses SAVE mode; any other word is
  // read by nothing, which a typo must not hide.
  if (!save) {
    for (const std::string& word : opts.words) {
      util::warn("ignoring argument '%s' (only a single word holding SAVE chooses SAVE mode)",
                 word.c_str());
    }
  }
  util::RunMode mode;
  mode.dry_run = opts.dry_run || opts.check;
  mode.check = opts.check;
  mode.list = opts.list;
  mode.quiet = opts.quiet || opts.check;
  mode.json = opts.format == app::Options::Format::kJson;
  if (!hold_run_lock(!mode.dry_run && !mode.list, opts.wait_seconds)) return kBusyStatus;
  // A run that only reads leaves no crash log either.
  mode.crash_log = !mode.dry_run && !mode.list;
  util::set_run_mode(mode);
  // The lower layers' seams: the display the terminal adapter offers, and the
  // compiled-file context of a fatal report.
  platform::set_display_choice(opts.display, opts.color);
  platform::install_terminal_display();
  failure::set_context_source(msgfile::mcvwhere);
  // --check speaks on standard error only, terminal or not; a listing or a
  // JSON report has standard output to itself.
  platform::startup(mode.check || mode.list || mode.json);
  // What these modes write to standard output is all they give; a real run's
  // module listing is a courtesy that a closed pipe must not fail.
  if (mode.list || mode.json || opts.dry_run) platform::make_stdout_product();
  char* helpbuf = static_cast<char*>(failure::getmem(app::kHelpBufSize));
  int status = 0;
  if (opts.list) {
    status = app::list_catalogue(save, mode.json);
  } else if (save) {
    status = app::export_help(helpbuf);
  } else {
    status = app::build_mode(helpbuf);
  }
  platform::exit_program(status);
}
