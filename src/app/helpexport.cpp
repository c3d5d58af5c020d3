#include "app/helpexport.h"

#include <cstring>

#include "app/helpbuf.h"
#include "console/conprintf.h"
#include "failure/fatal.h"
#include "msgfile/mcv.h"
#include "platform/dosfile.h"
#include "util/spr.h"
#include "util/strhelp.h"

namespace app {

namespace {

constexpr int kSlots = 200;
// Message numbers of slot s: the base name at 5s + 112, the help texts after it.
constexpr int kBaseMsg = 112;
// A help text of fewer characters counts as empty.
constexpr std::size_t kMinHelp = 3;

struct HelpKind {
  int offset;  // from the base name's message
  const char* announce;
  const char* file;
};

constexpr HelpKind kKinds[] = {
    {1, "SAVING %s.IBM\n", "%s.IBM"},
    {2, "SAVING %s.ANS\n", "%s.ANS"},
    {3, "SAVING %s.ASC\n", "%s.ASC"},
};

// The compiled file names the help files: only a plain name of the current
// directory is written, never a path it might smuggle in.
bool plain_name(const char* name) { return std::strpbrk(name, "/\\:") == nullptr; }

void save_one(char* helpbuf, int basemsg, const HelpKind& kind) {
  const int textmsg = basemsg + kind.offset;
  if (std::strlen(msgfile::mcvtext(textmsg)) < kMinHelp) return;
  // Every read overwrites the shared text buffer, so each use reads afresh.
  console::conprintf(kind.announce, msgfile::mcvtext(basemsg));
  const char* name = util::spr(kind.file, msgfile::mcvtext(basemsg));
  if (!plain_name(name)) return;
  platform::DosFile* out = platform::dos_fopen(name, "wb");
  if (out == nullptr) return;
  util::boundcpy(helpbuf, msgfile::mcvtext(textmsg), static_cast<int>(kHelpBufSize));
  const std::size_t len = std::strlen(helpbuf);
  // A help file cut short by a full disk must not pass for a saved one.
  const bool written = platform::dos_fwrite(helpbuf, 1, len, out) == len;
  if (platform::dos_fclose(out) != 0 || !written) {
    failure::fatal("EXPORT_HELP: CAN'T WRITE \"%s\"", name);
  }
}

}  // namespace

void export_help(char* helpbuf) {
  // Room for the longest text build mode stores (the whole help buffer), so
  // that every help screen comes back as it went in.
  msgfile::inimsg(static_cast<std::uint16_t>(kHelpBufSize));
  msgfile::MsgFile* mf = msgfile::mcvopen("MODINFO.MCV");
  for (int s = 0; s < kSlots; ++s) {
    for (const HelpKind& kind : kKinds) save_one(helpbuf, 5 * s + kBaseMsg, kind);
  }
  msgfile::mcvclose(mf);
}

}  // namespace app
