// The compiled message file reader and the SAVE export on arbitrary
// MODINFO.MCV bytes, with 0-3 configured languages and several sizes of the
// shared text buffer.
//
// Oracles: every text read ends within the buffer, and one that fits it is no
// longer than the size the index gives for its language (what --list shows);
// the language names are at most one per file language, each cut to 15; the crash-log context
// names the file while it is open and nothing once it is closed; SAVE creates
// nothing outside the host directory (nor writes through a help file's name
// planted as a link to a file outside), nothing in the MCVPATH directory, and
// no help file whose name is unsafe (a base name that is empty or holds a
// control byte, a blank, a '.', a path separator or one of "*+,;<=>?[]|); a
// dry SAVE creates and changes nothing.
//
// Input: a byte of set-up (configured languages in bits 0-1, the buffer size in
// 2-3, MCVPATH in 4, SAVE in 5, the current language in 6, SAVE as a dry run in
// 7), then the file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/helpbuf.h"
#include "app/helpexport.h"
#include "failure/fatal.h"
#include "host.h"
#include "msgfile/langs.h"
#include "msgfile/mcv.h"
#include "msgsrc/preview.h"
#include "util/runmode.h"

namespace {

constexpr std::uint16_t kSizes[] = {2, 3, 17, 2048};
// Enough messages for the reads to reach every table; SAVE reads to 1110.
constexpr int kReads = 40;

void configure(int languages) {
  static const char* const kNames[] = {"English/ANSI", "Deutsch/ANSI", "Deutsch/RIP"};
  std::string cfg = "NLingo=" + std::to_string(languages) + "\r\n";
  for (int i = 0; i < languages; ++i) cfg += std::string("LNG=") + kNames[i] + "\r\n";
  fuzz::write_file("NORVEX.CFG", cfg);
  msgfile::loadlangs();
}

void read_messages(std::uint16_t size) {
  msgfile::inimsg(size);
  msgfile::MsgFile* mf = msgfile::mcvopen("MODINFO.MCV");
  const std::vector<std::string> names = msgfile::mcvlangnames();
  if (names.size() > static_cast<std::size_t>(mf->nlang > 0 ? mf->nlang : 0)) {
    fuzz::oracle_failed("more language names than languages");
  }
  for (const std::string& name : names) {
    if (name.size() > 15) fuzz::oracle_failed("a language name not cut");
  }
  for (int n = 0; n < kReads && n < mf->nmsgs; ++n) {
    const std::size_t len = strnlen(msgfile::mcvtext(n), size);
    if (len >= size) fuzz::oracle_failed("a text without its end");
    const std::size_t indexed = msgfile::mcvtextsize(n, msgfile::mcvlang());
    if (indexed < size && len > indexed) fuzz::oracle_failed("a text longer than its index says");
    if (std::strncmp(msgfile::mcvwhere(), "MSG:", 4) != 0) fuzz::oracle_failed("no context");
  }
  msgfile::mcvclose(mf);
  if (msgfile::mcvwhere()[0] != '\0') fuzz::oracle_failed("context of a closed file");
}

// A plain DOS name: 1 to 8 characters, none of the forbidden ones, and no
// device's name in any case.
bool safe_base(const std::string& base) {
  if (base.empty() || base.size() > 8) return false;
  std::string upper;
  for (unsigned char c : base) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  for (const char* device : {"CON", "PRN", "AUX", "NUL"}) {
    if (upper == device) return false;
  }
  if (upper.size() == 4 && (upper.rfind("COM", 0) == 0 || upper.rfind("LPT", 0) == 0) &&
      upper[3] >= '1' && upper[3] <= '9') {
    return false;
  }
  for (unsigned char c : base) {
    if (c <= 0x20 || c == 0x7F || std::strchr(".\"*+,;<=>?[]|/\\:", c) != nullptr) return false;
  }
  return true;
}

bool safe_help_name(const std::string& name) {
  if (name.size() < 4) return false;
  const std::string ext = name.substr(name.size() - 4);
  if (ext != ".IBM" && ext != ".ANS" && ext != ".ASC") return false;
  return safe_base(name.substr(0, name.size() - 4));
}

void save(bool in_msgs, bool dry) {
  // A help file's name planted as a link to a file outside the host, and a
  // help file that is there already.
  constexpr std::string_view kOutside = "not the program's to write";
  fuzz::plant_link("MAILER.IBM", "OUTSIDE.TXT", kOutside);
  constexpr std::string_view kOld = "an older help screen\r\n";
  fuzz::write_file("MAILER.ANS", kOld);
  const std::set<std::string> before = [] {
    const auto v = fuzz::host_files();
    return std::set<std::string>(v.begin(), v.end());
  }();
  static char helpbuf[app::kHelpBufSize];
  fuzz::survives([dry] {
    // As the program's dry run: not even the crash log is written.
    util::set_run_mode({.dry_run = dry, .crash_log = !dry});
    app::export_help(helpbuf);
  });
  util::reset_run_mode();
  if (fuzz::outside_entries() != std::vector<std::string>{"OUTSIDE.TXT"} ||
      fuzz::outside_file("OUTSIDE.TXT") != kOutside || !fuzz::is_link("MAILER.IBM")) {
    fuzz::oracle_failed("SAVE wrote outside the host");
  }
  if (dry && fuzz::read_file("MAILER.ANS") != kOld) fuzz::oracle_failed("a dry SAVE wrote a file");
  for (const std::string& name : fuzz::host_files()) {
    if (before.count(name) != 0) continue;
    if (dry) fuzz::oracle_failed("a dry SAVE created \"" + name + "\"");
    if (name == "CATASTRO.TXT") continue;
    if (!safe_help_name(name)) fuzz::oracle_failed("SAVE wrote the unsafe name \"" + name + "\"");
  }
  if (in_msgs && fuzz::host_files("MSGS") != std::vector<std::string>{"MODINFO.MCV"}) {
    fuzz::oracle_failed("SAVE wrote into the MCVPATH directory");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::HostRun run;
  fuzz::Input in(data, size);
  const std::uint8_t setup = in.byte();
  const int languages = setup & 3;
  const std::uint16_t bufsize = kSizes[(setup >> 2) & 3];
  const bool in_msgs = (setup & 0x10) != 0;
  const bool with_save = (setup & 0x20) != 0;
  const bool dry = (setup & 0x80) != 0;
  const std::string_view file = in.rest();

  if (languages > 0) {
    if (!fuzz::survives([&] { configure(languages); })) fuzz::oracle_failed("no language table");
    msgfile::curlang = static_cast<std::int16_t>(((setup >> 6) & 1) % languages);
  }
  if (in_msgs) {
    ::setenv("MCVPATH", "MSGS", 1);
    fuzz::make_dir("MSGS");
    fuzz::write_file("MSGS\\MODINFO.MCV", file);
  } else {
    fuzz::write_file("MODINFO.MCV", file);
  }

  fuzz::survives([&] { read_messages(bufsize); });
  if (with_save) {
    msgfile::reset_mcv();
    msgfile::curlang = 0;
    save(in_msgs, dry);
  }
  return 0;
}
