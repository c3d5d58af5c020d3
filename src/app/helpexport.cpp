#include "app/helpexport.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/helpbuf.h"
#include "app/helpkinds.h"
#include "app/jsonout.h"
#include "console/conprintf.h"
#include "failure/fatal.h"
#include "failure/spr.h"
#include "msgfile/mcv.h"
#include "platform/dos/ascii.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dosreplace.h"
#include "util/runmode.h"
#include "util/strhelp.h"
#include "util/warnings.h"

namespace app {

namespace {

constexpr int kSlots = 200;
// Message numbers of slot s: the base name at 5s + 112, the help texts after it.
constexpr int kBaseMsg = 112;
// A help text of fewer characters counts as empty.
constexpr std::size_t kMinHelp = 3;

// Whether the string s is shorter than n characters, looking at no more than
// its first n bytes.
bool shorter_than(const char* s, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (s[i] == '\0') return true;
  }
  return false;
}

// The device names of DOS: a file of such a name is the device to any DOS
// program, so none is ever written (nor with an extension).
constexpr const char* kDeviceNames[] = {"CON", "PRN", "AUX", "NUL"};
constexpr const char* kNumberedDevices[] = {"COM", "LPT"};

bool device_name(const char* base) {
  for (const char* name : kDeviceNames) {
    if (util::equalci(base, name)) return true;
  }
  for (const char* stem : kNumberedDevices) {
    if (std::strlen(base) == 4 && util::prefixci(stem, base) && base[3] >= '1' && base[3] <= '9') {
      return true;
    }
  }
  return false;
}

// The compiled file names the help files, so the base name is untrusted: only a
// plain DOS name of the current directory is written, never a path, a hidden
// or dotted name, a wildcard, a name with control bytes or blanks in it, one
// longer than DOS allows or a device's.
constexpr std::size_t kMaxBase = 8;
bool safe_base(const char* base) {
  const std::size_t len = std::strlen(base);
  if (len == 0 || len > kMaxBase || device_name(base)) return false;
  for (const char* p = base; *p != '\0'; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c <= ' ' || c == 0x7F || std::strchr("/\\:.\"*+,;<=>?[]|", c) != nullptr) return false;
  }
  return true;
}

// A help file that is not written is said, with why, after the run.
void warn_unsaved(const char* name, int err) {
  if (err == ELOOP) {
    util::warn("not saved '%s': it is a symbolic link", name);
  } else if (err == EISDIR) {
    util::warn("not saved '%s': a directory has its name", name);
  } else if (err == platform::kErrNotFile) {
    util::warn("not saved '%s': %s", name, platform::dos_open_failure("it", err).c_str());
  } else {
    util::warn("not saved '%s': it cannot be created (%s)", name, std::strerror(err));
  }
}

struct ExportModule {
  std::vector<std::string> verdicts;  // JSON objects of a dry run's verdicts
  // What a dry run would have written so far, by the name in capitals (DOS
  // names know no case): a later slot of the same name meets that, not the
  // file as it stands.
  std::map<std::string, std::string> written;
};

ExportModule g;

// What a real run would do with a help file: the report's words for it, and
// one word for scripts.
struct Verdict {
  const char* text;
  const char* word;
};
constexpr Verdict kCreate = {"would be created", "create"};
constexpr Verdict kReplace = {"would be replaced", "replace"};
constexpr Verdict kKeep = {"left as it is", "keep"};

// 1 when the file holds exactly the len bytes of text, 0 when it holds
// others, -1 (dos_errno() then says why) when it cannot be read.
int holds_text(const char* name, const char* text, std::size_t len) {
  platform::DosFile* in = platform::dos_fopen(name, "rb");
  if (in == nullptr) return -1;
  std::vector<char> have(len + 1);
  const std::size_t got = platform::dos_fread(have.data(), 1, have.size(), in);
  platform::dos_fclose(in);
  return got == len && std::memcmp(have.data(), text, len) == 0 ? 1 : 0;
}

// What a real run would do to the existing file to make it hold exactly the
// len bytes of text; null (and the warning the real run would give) when it
// could not write it.
const Verdict* verdict_on(const char* name, const char* text, std::size_t len) {
  const int held = holds_text(name, text, len);
  if (held < 0) {
    warn_unsaved(name, platform::dos_errno());
    return nullptr;
  }
  return held == 1 ? &kKeep : &kReplace;
}

// A dry run says what the real one would do with the file, and writes nothing;
// false when the real run would not write it.
bool preview_one(char* helpbuf, const char* name, int textmsg) {
  if (platform::dos_islink(name)) {
    warn_unsaved(name, ELOOP);
    return false;
  }
  util::boundcpy(helpbuf, msgfile::mcvtext(textmsg), static_cast<int>(kHelpBufSize));
  const std::size_t len = std::strlen(helpbuf);
  std::string key = name;
  for (char& c : key) c = static_cast<char>(platform::ascii_upper(platform::ascii_byte(c)));
  const auto earlier = g.written.find(key);
  const Verdict* verdict = &kCreate;
  if (earlier != g.written.end()) {
    verdict = earlier->second == std::string_view(helpbuf, len) ? &kKeep : &kReplace;
  } else if (platform::dos_exists(name)) {
    verdict = verdict_on(name, helpbuf, len);
  }
  if (verdict == nullptr) return false;
  g.written[key].assign(helpbuf, len);
  if (!util::run_mode().json) {
    console::conprintf("%s: %s\n", name, verdict->text);
    return true;
  }
  JsonObject o;
  o.add_text("name", name).add_text("action", verdict->word).add_number("size", len);
  g.verdicts.push_back(o.str());
  return true;
}

// Writes one help file; false when it was announced but not written.
bool save_one(char* helpbuf, int basemsg, const HelpKind& kind) {
  const int textmsg = basemsg + kind.offset;
  if (shorter_than(msgfile::mcvtext(textmsg), kMinHelp)) return true;
  const bool dry = util::run_mode().dry_run;
  // The base name is the caller's copy: the next read replaces the shared
  // message buffer.
  const std::string base = msgfile::mcvtext(basemsg);
  if (!dry && !util::run_mode().quiet) {
    console::conprintf(util::runtime_format(kind.announce), base.c_str());
  }
  // The base name comes from the compiled file: one too long names its place.
  const char* name =
      failure::spr_at(msgfile::mcvplace(), util::runtime_format(kind.file_format), base.c_str());
  if (!safe_base(base.c_str())) {
    util::warn("not saved '%s': the base name is no safe file name", name);
    return false;
  }
  if (dry) return preview_one(helpbuf, name, textmsg);
  // Written from the message buffer itself (nothing reads into it before the
  // file is written), as much of the text as the help buffer holds.
  const char* text = msgfile::mcvtext(textmsg);
  const std::size_t len = std::min(std::strlen(text), kHelpBufSize - 1);
  // The new text takes the old file's place whole, never written through a
  // link planted under its name (nor is one read); a file that already holds
  // the text is left as it is (its inode and times too).
  switch (platform::dos_put_replacing(name, text, len)) {
    case platform::PutOutcome::kRefused:
      warn_unsaved(name, platform::dos_errno());
      return false;
    case platform::PutOutcome::kFailed:
      // A help file cut short by a full disk must not pass for a saved one.
      failure::fatal("EXPORT_HELP: CAN'T WRITE \"%s\"", name);
    case platform::PutOutcome::kKept:
    case platform::PutOutcome::kReplaced:
      break;
  }
  return true;
}

}  // namespace

bool compiled_file_found() {
  return platform::dos_isfile(msgfile::mcvpath(kCompiledFile).c_str()) != 0;
}

int export_help(char* helpbuf) {
  g = ExportModule{};
  // Room for the longest text build mode stores (the whole help buffer), so
  // that every help screen comes back as it went in.
  msgfile::inimsg(static_cast<std::uint16_t>(kHelpBufSize));
  msgfile::MsgFile* mf = msgfile::mcvopen(kCompiledFile);
  bool all_written = true;
  for (int s = 0; s < kSlots; ++s) {
    // Each help text of the slot goes back to its base name.
    msgfile::mcvkeep(5 * s + kBaseMsg);
    for (const HelpKind& kind : kHelpKinds) {
      if (!save_one(helpbuf, 5 * s + kBaseMsg, kind)) all_written = false;
    }
  }
  msgfile::mcvclose(mf);
  if (util::run_mode().dry_run && util::run_mode().json) {
    JsonObject report = json_report("dry-run", "save", kCompiledFile);
    report.add("files", json_array(g.verdicts));
    write_json_report(report);
  }
  return all_written ? 0 : kNotAllSaved;
}

}  // namespace app
