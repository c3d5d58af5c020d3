/*
 * Turns the option changes held by msgsrc into a report. report_dry_run asks preview_matches for
 * one verdict, negative for no file, positive for no difference and zero for a difference, and the
 * summary, the JSON state and the returned bool all follow from it. In text form each change
 * passes through change_line and then say, which picks the console or the exit queue. In JSON form
 * report_json builds a single object from the same changes and the caller's module list.
 */
#include "app/dryreport.h"

#include <vector>

#include "app/jsonout.h"
#include "console/conprintf.h"
#include "platform/pc/cp437.h"
#include "platform/pc/system.h"
#include "util/stdfmt.h"
#include "util/strhelp.h"

namespace app {

std::string shown_text(const std::string& text, std::size_t size) {
  std::string out = "\"";
  for (const char ch : text) {
    // Compared as unsigned: where char is signed, a byte from 80h up would be negative and come
    // out as a control character. Such bytes pass through unchanged here.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      out += util::format_string("\\x%02X", static_cast<int>(c));
    } else {
      if (ch == '"' || ch == '\\') out += '\\';
      out += ch;
    }
  }
  out += '"';
  // A text of 10 bytes passed in as its first 3 gets the dots, after the closing quote; one passed
  // in whole does not.
  if (size > text.size()) out += "...";
  return out;
}

namespace {

// The line as the console shows it: each byte from 80h as its CP437 glyph,
// in UTF-8, so that --check on standard error says what -n lists.
std::string as_glyphs(const std::string& line) {
  std::string out;
  for (const char ch : line) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      const platform::Utf8Glyph& u = platform::cp437_utf8(c);
      // One byte may become several: 81h is a u with diaeresis, two bytes in UTF-8.
      out.append(u.bytes, static_cast<std::size_t>(u.len));
    }
  }
  return out;
}

void say(const std::string& line, bool quiet) {
  if (quiet) {
    platform::queue_exit_line(as_glyphs(line));
  } else {
    // The line goes in as an argument, so a percent sign in a module's name is not read as a
    // format.
    console::conprintf("%s\n", line.c_str());
  }
}

std::string summary(int same, std::size_t changed, const char* msgsource) {
  if (same < 0) return util::format_string("no %s: nothing would be written", msgsource);
  if (same > 0) return util::format_string("%s is up to date", msgsource);
  // The file's bytes differ though no option's text does, so zero changes still means a rewrite.
  if (changed == 0) {
    return util::format_string("%s would be rewritten in its written form; no option would change",
                               msgsource);
  }
  return util::format_string("%u option%s would change in %s", static_cast<unsigned>(changed),
                             changed == 1 ? "" : "s", msgsource);
}

// The summary's state, a word for scripts.
const char* summary_state(int same, std::size_t changed) {
  // The tests stand in the same order as in summary, so that the state and the text beside it in
  // the JSON agree.
  if (same < 0) return "no-file";
  if (same > 0) return "up-to-date";
  return changed == 0 ? "written-form" : "would-change";
}

bool is_help(const msgsrc::TextChange& change) {
  return util::prefixci("HLP", change.option.c_str());
}

void report_json(const char* msgsource, bool check, int same,
                 const std::vector<ListedModule>& listed) {
  std::vector<std::string> modules, changes;
  for (const ListedModule& m : listed) {
    JsonObject o;
    o.add_number("number", static_cast<std::size_t>(m.number))
        .add_text("name", m.name)
        .add_text("base", m.base);
    modules.push_back(o.str());
  }
  for (const msgsrc::TextChange& c : msgsrc::text_changes()) {
    JsonObject o;
    // The texts go in as the change holds them, without the cut to kChangeTextKept that
    // change_line makes.
    o.add_text("option", c.option)
        .add_text("kind", is_help(c) ? "help" : "text")
        .add_number("old_size", c.old_size)
        .add_number("new_size", c.new_size)
        .add_text("old_text", c.old_text)
        .add_text("new_text", c.new_text);
    changes.push_back(o.str());
  }
  const std::size_t changed = msgsrc::text_changes().size();
  JsonObject sum;
  sum.add_text("state", summary_state(same, changed))
      .add_number("changed", changed)
      .add_text("text", summary(same, changed, msgsource));
  JsonObject report = json_report(check ? "check" : "dry-run", "build", msgsource);
  report.add("modules", json_array(modules))
      .add("changes", json_array(changes))
      .add_bool("would_change", same == 0)
      .add("summary", sum.str());
  write_json_report(report);
}

}  // namespace

std::string change_line(const msgsrc::TextChange& change) {
  if (is_help(change)) {
    // An empty help text replaced by one of 3000 bytes gives "HLP002A: 0 -> 3000 bytes". The casts
    // match %u, which takes an unsigned int and not a size_t.
    return util::format_string("%s: %u -> %u bytes", change.option.c_str(),
                               static_cast<unsigned>(change.old_size),
                               static_cast<unsigned>(change.new_size));
  }
  const std::size_t kept = msgsrc::kChangeTextKept;
  // The full size goes along with the cut text, since shown_text can tell only from the two that
  // something was left out.
  return change.option + ": " + shown_text(change.old_text.substr(0, kept), change.old_size) +
         " -> " + shown_text(change.new_text.substr(0, kept), change.new_size);
}

bool report_dry_run(const char* msgsource, const DryReport& how,
                    const std::vector<ListedModule>& listed) {
  const int same = msgsrc::preview_matches(msgsource);
  if (how.json) {
    report_json(msgsource, how.quiet, same, listed);
    return same == 0;
  }
  const std::vector<msgsrc::TextChange>& changes = msgsrc::text_changes();
  for (const msgsrc::TextChange& change : changes) say(change_line(change), how.quiet);
  // The quiet form names only what would change; a change of layout alone
  // still needs its line there.
  if (!how.quiet || (same == 0 && changes.empty()))
    say(summary(same, changes.size(), msgsource), how.quiet);
  // A missing file counts as no change here; build_mode looks at its count of uncatalogued modules
  // for that case.
  return same == 0;
}

}  // namespace app
