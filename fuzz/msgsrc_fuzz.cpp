// The message-source reader and rewriter on arbitrary MODINFO.MSG bytes, with
// a NORVEX.CFG of 1-3 languages and a few queued changes.
//
// Oracles: a rewrite that ends the run leaves the source byte for byte, and it
// ends the run exactly when the reader refuses the source; a successful one
// leaves no temporary or junk file (another program's temporary file stays as
// it was; an old junk file goes with the first swap); a rewrite swaps in a new
// file (a new inode) exactly when its bytes differ; the rewritten file reads
// back into the same blocks (leading texts, option names, slot counts,
// alternate texts, rests, the text after the last block) with the first texts
// the changes call for; a second rewrite with the same changes writes the same
// bytes (where the changes allow it: types T and S, or a value of one word),
// the same as a rewrite of that file that reads every block again; a dry run
// creates nothing and previews exactly what the real rewrite writes.
//
// Input: a byte of set-up (languages 1-3 in bits 0-1, a dry run first in bit
// 2, another program's TEMP0000.$$$ and an old junk file in bit 3), the number of changes (0-3),
// per change the index of the block it names (bit 7: the name in lower case) and its value (a
// length byte, the bytes), then the file.
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "failure/fatal.h"
#include "host.h"
#include "msgfile/langs.h"
#include "msgsrc/applyem.h"
#include "msgsrc/changes.h"
#include "msgsrc/optblock.h"
#include "msgsrc/preview.h"
#include "platform/dos/dosfile.h"
#include "util/runmode.h"

namespace {

ino_t inode(const char* name) {
  struct stat st;
  return ::stat(name, &st) == 0 ? st.st_ino : 0;
}

// A rewrite swaps in a new file exactly when its bytes differ from the old.
void check_swap(const char* name, const std::string& old_bytes, ino_t old_ino) {
  if ((fuzz::read_file(name) == old_bytes) != (inode(name) == old_ino)) {
    fuzz::oracle_failed("a rewrite swapped in the same bytes, or kept the file it changed");
  }
}

constexpr const char* kSource = "MODINFO.MSG";

struct Block {
  std::string lead;
  std::string name;
  std::string text;
  int slots = 0;
  std::vector<std::optional<std::string>> alts;
  std::string rest;
  char type = 0;
};

struct Source {
  std::vector<Block> blocks;
  std::string tail;
};

struct Change {
  std::string name;
  std::string value;
};

// The source as the reader sees it, every alternate loaded.
Source read_source() {
  msgfile::loadlangs();
  platform::DosFile* f = platform::dos_fopen(kSource, "rb");
  if (f == nullptr) fuzz::oracle_failed("the source is gone");
  Source s;
  {
    // The rewrite left a file the reader took once: reading it again must not fail.
    const auto lost = [](const std::string&) {
      fuzz::oracle_failed("a text read once is not there again");
    };
    msgsrc::BlockReader in(f, kSource, lost);
    while (in.next()) {
      Block b;
      b.lead = in.lead();
      b.name = in.name();
      b.text = in.text();
      in.alts();
      in.rest();
      b.rest = in.restline();
      b.type = in.type();
      b.slots = in.slots();
      const auto texts = in.slot_texts();
      b.alts.assign(texts.begin() + 1, texts.end());
      s.blocks.push_back(b);
    }
    s.tail = in.tail();
  }
  platform::dos_fclose(f);
  return s;
}

bool is_white(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Where the last word of s begins; 0 for none, or when it begins s.
std::size_t last_word(const std::string& s) {
  std::size_t end = s.size();
  while (end > 0 && is_white(s[end - 1])) --end;
  std::size_t start = end;
  while (start > 0 && !is_white(s[start - 1])) --start;
  return end == 0 ? 0 : start;
}

const Change* change_for(const std::vector<Change>& changes, const std::string& name) {
  for (const Change& c : changes) {
    if (same_name(c.name, name)) return &c;
  }
  return nullptr;
}

// What a block's first text becomes: the whole value for types T and S, else
// the old text up to its last word and then the value; a value's CRs dropped.
std::string new_text(const Block& b, const Change& c) {
  std::string value;
  for (char ch : c.value) {
    if (ch != '\r') value.push_back(ch);
  }
  if (b.type == 'T' || b.type == 'S') return value;
  return b.text.substr(0, last_word(b.text)) + value;
}

// Whether applying the changes again gives the same texts.
bool settles(const Source& src, const std::vector<Change>& changes) {
  for (const Block& b : src.blocks) {
    const Change* c = change_for(changes, b.name);
    if (c == nullptr || b.type == 'T' || b.type == 'S') continue;
    std::string value;
    for (char ch : c->value) {
      if (ch != '\r') value.push_back(ch);
    }
    if (value.empty()) return false;
    for (char ch : value) {
      if (is_white(ch)) return false;
    }
  }
  return true;
}

void queue(const std::vector<Change>& changes) {
  for (const Change& c : changes) msgsrc::setcnf(c.name.c_str(), c.value.c_str());
}

bool rewrite(const std::vector<Change>& changes) {
  return fuzz::survives([&] {
    queue(changes);
    msgsrc::applyem(kSource);
  });
}

// Another program's temporary file, which a rewrite must step around and
// leave as it is.
constexpr const char* kOthers = "TEMP0000.$$$";
constexpr std::string_view kOthersBytes = "another program's\r\n";

// The inputs, another program's file when there is one, and the old junk file
// when nothing should have removed it.
void expect_only_inputs(const char* when, bool others, bool junk = false) {
  std::vector<std::string> want = {kSource, "NORVEX.CFG"};
  if (others) {
    want.push_back(kOthers);
    if (fuzz::read_file(kOthers) != kOthersBytes) {
      fuzz::oracle_failed(std::string(when) + " another program's temporary file changed");
    }
  }
  if (junk) want.push_back("junk$$$$.jnk");
  std::sort(want.begin(), want.end());
  if (fuzz::host_files() != want) {
    std::string got;
    for (const auto& n : fuzz::host_files()) got += " " + n;
    fuzz::oracle_failed(std::string(when) + " the directory holds" + got);
  }
}

void check_reads_back(const Source& before, const std::vector<Change>& changes) {
  Source after;
  if (!fuzz::survives([&] {
        util::set_run_mode({.crash_log = false});
        after = read_source();
      })) {
    fuzz::oracle_failed("the rewritten file is refused");
  }
  if (after.blocks.size() != before.blocks.size()) {
    fuzz::oracle_failed("the rewritten file has " + std::to_string(after.blocks.size()) +
                        " blocks, not " + std::to_string(before.blocks.size()));
  }
  for (std::size_t i = 0; i < before.blocks.size(); ++i) {
    Block want = before.blocks[i];
    if (const Change* c = change_for(changes, want.name)) want.text = new_text(want, *c);
    const Block& got = after.blocks[i];
    const char* what = got.lead != want.lead     ? "leading text"
                       : got.name != want.name   ? "option name"
                       : got.text != want.text   ? "first text"
                       : got.slots != want.slots ? "slot count"
                       : got.alts != want.alts   ? "alternates"
                       : got.rest != want.rest   ? "rest of line"
                       : got.type != want.type   ? "type letter"
                                                 : nullptr;
    if (what != nullptr) {
      fuzz::oracle_failed(std::string("block ") + std::to_string(i) + " (" + want.name +
                          ") reads back with another " + what);
    }
  }
  if (after.tail != before.tail) fuzz::oracle_failed("the text after the last block changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::HostRun run;
  fuzz::Input in(data, size);
  const std::uint8_t setup = in.byte();
  const int languages = 1 + (setup & 3) % 3;
  const bool dry_first = (setup & 4) != 0;
  // Litter of an earlier run: a temporary name in use and an old junk file.
  const bool litter = (setup & 8) != 0;
  struct Wanted {
    std::uint8_t index;
    std::string value;
  };
  std::vector<Wanted> wanted(in.byte() % 4);
  for (Wanted& w : wanted) {
    w.index = in.byte();
    w.value = std::string(in.piece(255));
    w.value = w.value.substr(0, w.value.find('\0'));
  }
  const std::string original(in.rest());

  std::string cfg = "NLingo=" + std::to_string(languages) + "\r\n";
  for (int i = 0; i < languages; ++i) cfg += "LNG=Lang" + std::to_string(i) + "/ANSI\r\n";
  fuzz::write_file("NORVEX.CFG", cfg);
  fuzz::write_file(kSource, original);
  const ino_t original_ino = inode(kSource);
  if (litter) {
    fuzz::write_file(kOthers, kOthersBytes);
    fuzz::write_file("junk$$$$.jnk", "old contents");
  }

  Source before;
  // The harness's own reading logs nothing.
  const bool accepted = fuzz::survives([&] {
    util::set_run_mode({.crash_log = false});
    before = read_source();
  });
  std::vector<Change> changes;
  for (const Wanted& w : wanted) {
    std::string name = before.blocks.empty()
                           ? std::string("NAM001")
                           : before.blocks[(w.index & 0x7F) % before.blocks.size()].name;
    if ((w.index & 0x80) != 0) {
      for (char& ch : name) ch = lower(ch);
    }
    changes.push_back({name, w.value});
  }

  bool dry_ok = false;
  if (dry_first) {
    dry_ok = fuzz::survives([&] {
      // As the program's dry run: not even the crash log is written.
      util::set_run_mode({.dry_run = true, .crash_log = false});
      queue(changes);
      msgsrc::applyem(kSource);
    });
    util::reset_run_mode();
    expect_only_inputs("after a dry run", litter, litter);
    if (fuzz::read_file(kSource) != original) fuzz::oracle_failed("a dry run changed the source");
    if (dry_ok != accepted) fuzz::oracle_failed("the dry run and the reader disagree");
  }

  if (!rewrite(changes)) {
    if (accepted) fuzz::oracle_failed("a source the reader accepts could not be rewritten");
    if (fuzz::read_file(kSource) != original)
      fuzz::oracle_failed("a failed rewrite changed the source");
    return 0;
  }
  if (!accepted) fuzz::oracle_failed("a source the reader refuses was rewritten");
  // A rewrite that changes no byte swaps nothing in, so an old junk file
  // stays with it.
  check_swap(kSource, original, original_ino);
  bool junk_left = litter && fuzz::read_file(kSource) == original;
  expect_only_inputs("after a rewrite", litter, junk_left);
  // A dry run that would change nothing makes no preview: the rewrite must
  // then leave every byte as it was.
  if (dry_first && msgsrc::preview() == nullptr && fuzz::read_file(kSource) != original) {
    fuzz::oracle_failed("the dry run found nothing to change, but the rewrite changed the file");
  }
  if (dry_first && msgsrc::preview_matches(kSource) != 1) {
    fuzz::oracle_failed("the dry run previewed other bytes than the rewrite wrote");
  }
  check_reads_back(before, changes);

  const std::string first = fuzz::read_file(kSource);
  const ino_t first_ino = inode(kSource);
  if (!rewrite(changes)) fuzz::oracle_failed("the second rewrite failed");
  junk_left = junk_left && fuzz::read_file(kSource) == first;
  expect_only_inputs("after a second rewrite", litter, junk_left);
  check_swap(kSource, first, first_ino);
  const std::string second = fuzz::read_file(kSource);
  if (settles(before, changes) && second != first) {
    fuzz::oracle_failed("a second rewrite with the same changes wrote other bytes");
  }
  // The second rewrite read the file the first one left, and copied the
  // blocks no change names from where the first one wrote them; a rewrite that
  // knows nothing of the file reads every block and must write the same bytes.
  fuzz::write_file(kSource, first);
  msgsrc::reset_applyem();
  if (!rewrite(changes)) fuzz::oracle_failed("the rewrite that reads every block failed");
  if (fuzz::read_file(kSource) != second) {
    fuzz::oracle_failed("a rewrite from the kept layout wrote other bytes than one that reads");
  }
  return 0;
}
