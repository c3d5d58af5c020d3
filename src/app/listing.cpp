#include "app/listing.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/dryreport.h"
#include "app/helpbuf.h"
#include "app/helpexport.h"
#include "app/helpkinds.h"
#include "app/jsonout.h"
#include "failure/fatal.h"
#include "failure/spr.h"
#include "msgfile/langs.h"
#include "msgfile/mcv.h"
#include "msgsrc/optblock.h"
#include "platform/dos/dosfile.h"
#include "platform/pc/system.h"
#include "util/hostfiles.h"
#include "util/stdfmt.h"
#include "util/strhelp.h"
#include "util/warnings.h"

namespace app {
namespace {

using util::kMsgSource;

// The five blocks of a module, in the order build mode sets them.
enum Block { kName, kBase, kHelpI, kHelpA, kHelpC, kBlocks };
static_assert(kBlocks == kModuleOptions);

struct ModuleBlocks {
  bool has[kBlocks] = {};
  std::string text[kBlocks];  // the first texts, as the file holds them
};

// The option name of block b of module modno, as build mode sets it.
const char* option_name(int modno, int b) {
  return failure::spr(util::runtime_format(kOptionFormats[b]), static_cast<std::int16_t>(modno));
}

// The module number and block an option name stands for: the name build mode
// sets for them, in any case; false for any other name.
bool module_block(const char* option, int* modno, Block* block) {
  // The number stands after the three letters ("%3.3d": at least three
  // digits, which the comparison with the name build mode makes checks).
  if (std::strlen(option) < 6 || std::isdigit(static_cast<unsigned char>(option[3])) == 0) {
    return false;
  }
  const long n = std::strtol(option + 3, nullptr, 10);
  if (n < 1 || n > INT16_MAX) return false;
  for (int b = 0; b < kBlocks; ++b) {
    if (util::equalci(option_name(static_cast<int>(n), b), option)) {
      *modno = static_cast<int>(n);
      *block = static_cast<Block>(b);
      return true;
    }
  }
  return false;
}

// Every module's blocks in the message source; the first block of a name
// counts. False when there is no file.
bool read_modules(std::map<int, ModuleBlocks>* modules) {
  platform::DosFile* src = platform::dos_fopen(kMsgSource, "rb");
  if (src == nullptr) {
    if (platform::dos_errno() != ENOENT) failure::fatal("LIST: CAN'T OPEN \"%s\"", kMsgSource);
    return false;
  }
  // The reader's table has a slot per configured language, as in a rewrite.
  msgfile::loadlangs();
  const auto cant_read = [](const std::string& path) {
    failure::fatal("LIST: CAN'T READ \"%s\"", path.c_str());
  };
  msgsrc::BlockReader in(src, kMsgSource, cant_read);
  while (in.next()) {
    int modno = 0;
    Block block = kName;
    if (module_block(in.name(), &modno, &block)) {
      ModuleBlocks& m = (*modules)[modno];
      if (!m.has[block]) {
        m.has[block] = true;
        m.text[block] = in.text();
      }
    }
    in.alts();
    in.rest();
  }
  platform::dos_fclose(src);
  return true;
}

std::string missing_blocks(int modno, const ModuleBlocks& m) {
  std::string out;
  for (int b = 0; b < kBlocks; ++b) {
    if (m.has[b]) continue;
    out += out.empty() ? "" : " ";
    out += option_name(modno, b);
  }
  return out;
}

// A line of the text listing, its texts shown as the plain display shows
// them (UTF-8).
void put_line(const std::string& bytes) { platform::write_stdout(utf8_text(bytes) + "\n"); }

std::string text_line(int modno, const ModuleBlocks& m) {
  auto text_of = [&](Block b) { return m.has[b] ? shown_text(m.text[b], m.text[b].size()) : "-"; };
  std::string line = util::format_string("%3d ", modno) + text_of(kBase) + " " + text_of(kName);
  for (int k = 0; k < 3; ++k) {
    const int b = kHelpI + k;
    line += std::string(" ") + kHelpKinds[k].ext + " " +
            (m.has[b] ? std::to_string(m.text[b].size()) : std::string("-"));
  }
  const std::string missing = missing_blocks(modno, m);
  if (!missing.empty()) line += " missing: " + missing;
  return line;
}

std::string json_module(int modno, const ModuleBlocks& m) {
  auto text_of = [&](Block b) { return m.has[b] ? json_text(m.text[b]) : "null"; };
  JsonObject help;
  for (int k = 0; k < 3; ++k) {
    const int b = kHelpI + k;
    help.add(kHelpKinds[k].ext, m.has[b] ? json_number(m.text[b].size()) : "null");
  }
  std::vector<std::string> missing;
  for (int b = 0; b < kBlocks; ++b) {
    if (!m.has[b]) {
      missing.push_back(json_text(option_name(modno, b)));
    }
  }
  JsonObject o;
  o.add_number("number", static_cast<std::size_t>(modno))
      .add("name", text_of(kName))
      .add("base", text_of(kBase))
      .add("help", help.str())
      .add("missing", json_array(missing));
  return o.str();
}

int list_source(bool json) {
  std::map<int, ModuleBlocks> modules;
  const bool present = read_modules(&modules);
  if (!present) util::warn("no %s: nothing to list", kMsgSource);
  if (json) {
    std::vector<std::string> items;
    for (const auto& [modno, m] : modules) items.push_back(json_module(modno, m));
    JsonObject report = json_report("list", "build", kMsgSource);
    report.add_bool("present", present).add("modules", json_array(items));
    write_json_report(report);
    return 0;
  }
  for (const auto& [modno, m] : modules) put_line(text_line(modno, m));
  if (present) {
    put_line(util::format_string("%u module%s in %s", static_cast<unsigned>(modules.size()),
                                 modules.size() == 1 ? "" : "s", kMsgSource));
  }
  return 0;
}

// Slot s of SAVE mode: module s + 1, its base name at message 5s + 112 and
// its help texts after it.
constexpr int kSlots = 200;
constexpr int kBaseMsg = 112;

struct Slot {
  int number = 0;
  std::string base;
  std::vector<std::size_t> sizes[3];  // per help text, per file language
};

std::string sizes_text(const std::vector<std::size_t>& sizes) {
  std::string out;
  for (const std::size_t n : sizes) out += (out.empty() ? "" : "/") + std::to_string(n);
  return out;
}

std::vector<Slot> read_slots(const msgfile::MsgFile* mf, int nlang) {
  std::vector<Slot> slots;
  for (int s = 0; s < kSlots; ++s) {
    const int basemsg = 5 * s + kBaseMsg;
    if (basemsg + 3 >= mf->nmsgs) {
      util::warn("%s holds %d messages: slots %d to %d lie beyond them", kCompiledFile, mf->nmsgs,
                 s + 1, kSlots);
      break;
    }
    Slot slot;
    slot.number = s + 1;
    slot.base = msgfile::mcvtext(basemsg);
    bool used = !slot.base.empty();
    for (int k = 0; k < 3; ++k) {
      for (int lang = 0; lang < nlang; ++lang) {
        const std::size_t n = msgfile::mcvtextsize(basemsg + 1 + k, lang);
        slot.sizes[k].push_back(n);
        used = used || n > 0;
      }
    }
    if (used) slots.push_back(std::move(slot));
  }
  return slots;
}

int list_compiled(bool json) {
  msgfile::inimsg(static_cast<std::uint16_t>(kHelpBufSize));
  msgfile::MsgFile* mf = msgfile::mcvopen(kCompiledFile);
  const std::vector<std::string> langs = msgfile::mcvlangnames();
  const int nlang = mf->nlang > 1 ? mf->nlang : 1;
  const std::vector<Slot> slots = read_slots(mf, nlang);
  if (json) {
    std::vector<std::string> names, items;
    for (const std::string& l : langs) names.push_back(json_text(l));
    for (const Slot& slot : slots) {
      JsonObject help;
      for (int k = 0; k < 3; ++k) {
        std::vector<std::string> sizes;
        for (const std::size_t n : slot.sizes[k]) sizes.push_back(json_number(n));
        help.add(kHelpKinds[k].ext, json_array(sizes));
      }
      JsonObject o;
      o.add_number("number", static_cast<std::size_t>(slot.number))
          .add_text("base", slot.base)
          .add("help", help.str());
      items.push_back(o.str());
    }
    JsonObject report = json_report("list", "save", kCompiledFile);
    report.add_number("messages", static_cast<std::size_t>(mf->nmsgs))
        .add("languages", json_array(names))
        .add("slots", json_array(items));
    msgfile::mcvclose(mf);
    write_json_report(report);
    return 0;
  }
  std::string names;
  for (const std::string& l : langs) names += (names.empty() ? "" : ", ") + shown_text(l, l.size());
  put_line(util::format_string("%s: %d messages; languages: ", kCompiledFile, mf->nmsgs) +
           (names.empty() ? std::string("none named") : names));
  for (const Slot& slot : slots) {
    std::string line =
        util::format_string("%3d ", slot.number) + shown_text(slot.base, slot.base.size());
    for (int k = 0; k < 3; ++k)
      line += std::string(" ") + kHelpKinds[k].ext + " " + sizes_text(slot.sizes[k]);
    put_line(line);
  }
  put_line(util::format_string("%u slot%s in use in %s", static_cast<unsigned>(slots.size()),
                               slots.size() == 1 ? "" : "s", kCompiledFile));
  msgfile::mcvclose(mf);
  return 0;
}

}  // namespace

int list_catalogue(bool save, bool json) { return save ? list_compiled(json) : list_source(json); }

}  // namespace app
