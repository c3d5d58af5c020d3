#include "app/dryreport.h"

#include <vector>

#include "console/conprintf.h"
#include "platform/pc/system.h"
#include "util/stdfmt.h"
#include "util/strhelp.h"

namespace app {
namespace {

// A text in double quotes, control characters shown as \xNN, and "..." when
// only its start was kept.
std::string shown(const std::string& text, std::size_t size) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      out += util::format_string("\\x%02X", static_cast<int>(c));
    } else {
      if (ch == '"' || ch == '\\') out += '\\';
      out += ch;
    }
  }
  out += '"';
  if (size > text.size()) out += "...";
  return out;
}

void say(const std::string& line, bool quiet) {
  if (quiet) {
    platform::queue_exit_line(line);
  } else {
    console::conprintf("%s\n", line.c_str());
  }
}

std::string summary(int same, std::size_t changed, const char* msgsource) {
  if (same < 0) return util::format_string("no %s: nothing would be written", msgsource);
  if (same > 0) return util::format_string("%s is up to date", msgsource);
  if (changed == 0) {
    return util::format_string("%s would be rewritten in its written form; no option would change",
                               msgsource);
  }
  return util::format_string("%u option%s would change in %s", static_cast<unsigned>(changed),
                             changed == 1 ? "" : "s", msgsource);
}

}  // namespace

std::string change_line(const msgsrc::TextChange& change) {
  if (util::prefixci("HLP", change.option.c_str())) {
    return util::format_string("%s: %u -> %u bytes", change.option.c_str(),
                               static_cast<unsigned>(change.old_size),
                               static_cast<unsigned>(change.new_size));
  }
  return change.option + ": " + shown(change.old_text, change.old_size) + " -> " +
         shown(change.new_text, change.new_size);
}

bool report_dry_run(const char* msgsource, bool quiet) {
  const int same = msgsrc::preview_matches(msgsource);
  const std::vector<msgsrc::TextChange>& changes = msgsrc::text_changes();
  for (const msgsrc::TextChange& change : changes) say(change_line(change), quiet);
  // The quiet form names only what would change; a change of layout alone
  // still needs its line there.
  if (!quiet || (same == 0 && changes.empty()))
    say(summary(same, changes.size(), msgsource), quiet);
  return same == 0;
}

}  // namespace app
