#include "app/driver.h"

#include <cstdint>
#include <cstring>

#include "app/gmdnam.h"
#include "app/helpbuf.h"
#include "console/conprintf.h"
#include "msgsrc/applyem.h"
#include "msgsrc/changes.h"
#include "platform/dosfile.h"
#include "util/filesearch.h"
#include "util/spr.h"
#include "util/strhelp.h"

namespace app {
namespace {

constexpr const char* kMsgSource = "MODINFO.MSG";
constexpr int kBatchModules = 12;

struct HelpKind {
  const char* file_format;
  const char* option_format;
};
constexpr HelpKind kHelpKinds[] = {
    {"%s.IBM", "HLP%3.3dI"},
    {"%s.ANS", "HLP%3.3dA"},
    {"%s.ASC", "HLP%3.3dC"},
};

// The help file's raw bytes (line ends, escapes and Ctrl-Z kept) as a text in
// helpbuf; empty when the file is missing or cannot be opened. A file of 10240
// bytes or more gives its first 10239.
void read_help(util::FindRec* probe, const char* filename, char* helpbuf) {
  std::memset(helpbuf, 0, kHelpBufSize);
  if (!util::searchfirst(probe, filename, 0)) return;
  platform::DosFile* fp = platform::dos_fopen(probe->name, "rb");
  if (fp == nullptr) return;
  platform::dos_fread(helpbuf, 1, kHelpBufSize - 1, fp);
  platform::dos_fclose(fp);
}

void queue_module(std::int16_t modno, const char* name, const char* base, util::FindRec* probe,
                  char* helpbuf) {
  msgsrc::setcnf(util::spr("NAM%3.3d", modno), name);
  msgsrc::setcnf(util::spr("MOD%3.3d", modno), base);
  for (const HelpKind& kind : kHelpKinds) {
    read_help(probe, util::spr(kind.file_format, base), helpbuf);
    msgsrc::setcnf(util::spr(kind.option_format, modno), helpbuf);
  }
}

}  // namespace

bool wants_save_mode(int argc, const char* const* argv) {
  return argc == 2 && util::containsci("SAVE", argv[1]);
}

void build_mode(char* helpbuf) {
  std::int16_t modno = 1;
  int batch = 0;
  util::FindRec scan;
  util::FindRec probe;
  for (const char* pattern : {"*.MDF", "*.DMD"}) {
    for (int found = util::searchfirst(&scan, pattern, 0); found; found = util::searchnext(&scan)) {
      char base[platform::kMaxFile];
      platform::dos_fnsplit(scan.name, nullptr, nullptr, base, nullptr);
      const char* name = app::gmdnam(scan.name);
      console::conprintf("[%3.3d] %s\n", modno, name);
      queue_module(modno, name, base, &probe, helpbuf);
      ++modno;
      if (++batch == kBatchModules) {
        msgsrc::applyem(kMsgSource);
        batch = 0;
      }
    }
  }
  // Applying a batch a second time would replace the last word of other-type
  // values again, so the final rewrite only runs when something is queued
  // since the last one (or when there was no module at all).
  if (batch > 0 || modno == 1) msgsrc::applyem(kMsgSource);
}

}  // namespace app
