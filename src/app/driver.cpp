#include "app/driver.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/dryreport.h"
#include "app/gmdnam.h"
#include "app/helpbuf.h"
#include "app/helpkinds.h"
#include "console/conprintf.h"
#include "failure/fatal.h"
#include "failure/filesearch.h"
#include "failure/spr.h"
#include "msgsrc/applyem.h"
#include "msgsrc/changes.h"
#include "platform/dos/dosfile.h"
#include "util/hostfiles.h"
#include "util/runmode.h"
#include "util/strhelp.h"
#include "util/warnings.h"

namespace app {
namespace {

using util::kMsgSource;
constexpr int kBatchModules = 12;

// A help file that is there but that the operator keeps from this program,
// or that is no file at all: the run goes on without it.
bool help_file_withheld(int err) {
  return err == EACCES || err == EPERM || err == EISDIR || err == platform::kErrNotFile;
}

// The help file's raw bytes (line ends, escapes and Ctrl-Z kept) as a text in
// helpbuf, which is empty when the file is missing. A file of 10240 bytes or
// more gives its first 10239. False when the file is there but cannot be read
// (withheld, or no regular file): then the text MODINFO.MSG holds stays, with
// a warning. Any other failure ends the run: an empty or cut text would
// otherwise replace the stored one.
//
// The text is all that is taken from helpbuf (up to its first NUL), so a NUL
// right after the bytes read gives what a buffer filled with zeros first
// would; what lies beyond is never looked at.
bool read_help(failure::FindRec* probe, const char* filename, char* helpbuf) {
  helpbuf[0] = '\0';
  // The name is the search's, in upper case: the first in byte order of its
  // case variants. When it stands so as a regular file, it is the one the
  // search reports and the open below takes, and opening it as spelt finds
  // that out without either.
  const char* name = filename;
  long long size = 0;
  platform::DosFile* fp = platform::dos_fopen_spelt(filename, &size);
  if (fp == nullptr) {
    // The search reports regular files only; whatever else has the name is
    // looked at below, not taken for a missing file. A search that met no
    // entry of the name in any case has just checked the directory: nothing
    // there has it.
    const bool listed = failure::searchfirst(probe, filename, 0);
    if (!listed && (probe->pending.empty() || !platform::dos_exists(filename))) return true;
    if (listed) {
      name = probe->name;
      size = probe->size;
    }
    fp = platform::dos_fopen(name, "rb");
  }
  if (fp == nullptr) {
    const int err = platform::dos_errno();
    if (err == ENOENT || err == ENOTDIR) return true;  // gone, or a link to nothing
    if (!help_file_withheld(err)) failure::fatal("READ_HELP: CAN'T OPEN \"%s\"", name);
    util::warn("%s: its help text in %s is kept", platform::dos_open_failure(name, err).c_str(),
               kMsgSource);
    return false;
  }
  const std::size_t got = platform::dos_fread(helpbuf, 1, kHelpBufSize - 1, fp);
  if (platform::dos_ferror(fp)) failure::fatal("READ_HELP: CAN'T READ \"%s\"", name);
  helpbuf[got] = '\0';
  platform::dos_fclose(fp);
  if (size >= static_cast<long long>(kHelpBufSize)) {
    util::warn("'%s' is %u bytes: only its first %d bytes were stored", name,
               platform::dos_entry_size(size), kHelpBufSize - 1);
  }
  return true;
}

void queue_module(std::int16_t modno, const char* name, const char* base, failure::FindRec* probe,
                  char* helpbuf) {
  msgsrc::setcnf(failure::spr("NAM%3.3d", modno), name);
  msgsrc::setcnf(failure::spr("MOD%3.3d", modno), base);
  for (const HelpKind& kind : kHelpKinds) {
    if (read_help(probe, failure::spr(util::runtime_format(kind.file_format), base), helpbuf)) {
      msgsrc::setcnf(failure::spr(util::runtime_format(kind.option_format), modno), helpbuf);
    }
  }
}

// Options are changed, never added: a module whose options the file lacks is
// not catalogued, or only in part.
void warn_missing_options(std::int16_t modno) {
  std::string missing;
  for (const char* format : kOptionFormats) {
    const char* option = failure::spr(util::runtime_format(format), modno);
    if (!msgsrc::cnffound(option)) missing += std::string(" ") + option;
  }
  if (!missing.empty()) {
    util::warn("module %d: %s has no block for%s", modno, kMsgSource, missing.c_str());
  }
}

// Applies the batch of count modules that ends before modno; the modules of
// a batch that found no file to rewrite are added to uncatalogued.
void apply_batch(std::int16_t modno, int count, int* uncatalogued) {
  if (!msgsrc::applyem(kMsgSource)) {
    *uncatalogued += count;
    return;
  }
  for (int i = count; i > 0; --i) warn_missing_options(static_cast<std::int16_t>(modno - i));
}

// The search leaves out names that are no DOS names; those that would be
// description files are said, as they stand on disk.
void warn_skipped(const failure::FindRec& scan, const char* extension) {
  for (const std::string& name : scan.skipped) {
    const std::size_t len = std::strlen(extension);
    if (name.size() > len && util::equalci(name.c_str() + name.size() - len, extension)) {
      util::warn("skipped '%s': not a DOS file name (at most 8 characters, a dot and 3, no blanks)",
                 name.c_str());
    }
  }
}

}  // namespace

bool is_host_directory() {
  failure::FindRec probe;
  return failure::searchfirst(&probe, util::kConfigFile, 0) ||
         failure::searchfirst(&probe, kMsgSource, 0);
}

int build_mode(char* helpbuf) {
  const util::RunMode& run = util::run_mode();
  std::int16_t modno = 1;
  int batch = 0;
  int uncatalogued = 0;
  failure::FindRec scan;
  failure::FindRec probe;
  std::vector<ListedModule> listed;
  for (const char* pattern : {"*.MDF", "*.DMD"}) {
    int found = failure::searchfirst(&scan, pattern, 0);
    warn_skipped(scan, pattern + 1);
    for (; found; found = failure::searchnext(&scan)) {
      char base[platform::kMaxFile];
      platform::dos_fnsplit(scan.name, nullptr, nullptr, base, nullptr);
      const std::string name = app::gmdnam(scan.name);
      if (run.json) {
        listed.push_back({modno, name, base});
      } else if (!run.quiet) {
        console::conprintf("[%3.3d] %s\n", modno, name.c_str());
      }
      queue_module(modno, name.c_str(), base, &probe, helpbuf);
      ++modno;
      if (++batch == kBatchModules) {
        apply_batch(modno, batch, &uncatalogued);
        batch = 0;
      }
    }
  }
  // Applying a batch a second time would replace the last word of other-type
  // values again, so the final rewrite only runs when something is queued
  // since the last one (or when there was no module at all).
  if (batch > 0 || modno == 1) apply_batch(modno, batch, &uncatalogued);
  if (uncatalogued > 0) {
    util::warn("no %s to rewrite: %d module%s listed but not catalogued", kMsgSource, uncatalogued,
               uncatalogued == 1 ? "" : "s");
  }
  if (!run.dry_run) return 0;
  const bool would_change = report_dry_run(kMsgSource, {run.check, run.json}, listed);
  // Modules with no MODINFO.MSG to hold them: there is no catalogue that
  // could be current.
  return run.check && (would_change || uncatalogued > 0) ? kWouldChange : 0;
}

}  // namespace app
