// The configuration scanner and the language table on arbitrary NORVEX.CFG
// bytes (and a second configuration file beside it).
//
// Oracles: the scanner's lines are those of a model of the text file (every
// CR dropped, Ctrl-Z ends the file, pieces of at most 128 characters ending at
// a line feed, the line feed, anything after a NUL and trailing white space
// cut) in the order of its states 2, 3..., 4 per file, then 0, each with the
// number of the line it is a piece of (counted from 1 per file); a loaded table
// holds nlingo records with terminated fields; every configured name finds
// the first language of that name; a fallback sequence gives at most two
// candidates, none of them the language itself, then 0.
//
// Input: one byte that splits the bytes into NORVEX.CFG and OTHER.CFG (0: all
// in NORVEX.CFG), then the bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host.h"
#include "msgfile/langs.h"
#include "msgfile/tfscan.h"

namespace {

bool is_white(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

struct ModelLine {
  std::string text;
  int number;  // of the line this piece is part of
};

std::vector<ModelLine> model_lines(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    if (c == '\x1a') break;
    if (c != '\r') text.push_back(c);
  }
  std::vector<ModelLine> lines;
  std::size_t at = 0;
  int number = 0;
  bool line_start = true;
  while (at < text.size()) {
    std::size_t len = 0;
    while (len < msgfile::kTfsLineMax && at + len < text.size()) {
      if (text[at + len++] == '\n') break;
    }
    std::string line = text.substr(at, len);
    at += len;
    if (line_start) ++number;
    line_start = line.back() == '\n';
    if (line_start) line.pop_back();
    line = line.substr(0, line.find('\0'));
    while (!line.empty() && is_white(line.back())) line.pop_back();
    lines.push_back({line, number});
  }
  return lines;
}

void expect_state(int want) {
  const int got = msgfile::tfsline();
  if (got != want) {
    fuzz::oracle_failed("tfsline gave state " + std::to_string(got) + ", not " +
                        std::to_string(want));
  }
}

// Scans *.CFG; the files come in name order.
void scan_both(std::string_view norvex, std::string_view other) {
  const std::vector<ModelLine> files[] = {model_lines(norvex), model_lines(other)};
  if (msgfile::tfscan("*.cfg") != 2) fuzz::oracle_failed("tfscan does not count two files");
  expect_state(msgfile::kTfsNextFile);
  for (const auto& lines : files) {
    for (const ModelLine& line : lines) {
      expect_state(msgfile::kTfsLine);
      if (line.text != msgfile::tfsbuf) {
        fuzz::oracle_failed("line \"" + std::string(msgfile::tfsbuf) + "\", not \"" + line.text +
                            "\"");
      }
      if (msgfile::tfslineno() != line.number) {
        fuzz::oracle_failed("line number " + std::to_string(msgfile::tfslineno()) + ", not " +
                            std::to_string(line.number));
      }
    }
    expect_state(msgfile::kTfsFileEnd);
    expect_state(&lines == &files[0] ? msgfile::kTfsNextFile : msgfile::kTfsIdle);
  }
  expect_state(msgfile::kTfsIdle);
  if (msgfile::tfsbuf[0] != '\0') fuzz::oracle_failed("a line after the end of the scan");
}

template <std::size_t N>
void expect_terminated(const char (&field)[N], const char* what) {
  if (std::memchr(field, '\0', N) == nullptr)
    fuzz::oracle_failed(std::string(what) + " unterminated");
}

bool equal_ci(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a + 32) : *a;
    const char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b + 32) : *b;
    if (x != y) return false;
    if (x == '\0') return true;
  }
}

void check_table() {
  using msgfile::langtab;
  using msgfile::nlingo;
  if (langtab == nullptr || nlingo <= 0) fuzz::oracle_failed("loaded, but no table");
  for (int i = 0; i < nlingo; ++i) {
    const msgfile::Language* l = langtab[i];
    if (l == nullptr) fuzz::oracle_failed("a missing record");
    expect_terminated(l->name, "name");
    expect_terminated(l->dsc, "description");
    for (const auto& e : l->ext) expect_terminated(e, "extension");
    expect_terminated(l->edt, "editor");
    expect_terminated(l->yes, "yes");
    expect_terminated(l->no, "no");
    if (l->name[0] == '\0') fuzz::oracle_failed("an empty language name");
  }
  for (int i = 0; i < nlingo; ++i) {
    int first = 0;
    while (!equal_ci(langtab[first]->name, langtab[i]->name)) ++first;
    if (msgfile::findlang(langtab[i]->name) != first) {
      fuzz::oracle_failed("findlang misses " + std::string(langtab[i]->name));
    }
    // At most two candidates (language 0 may be one of them), then 0 for ever.
    msgfile::fallbeg(i);
    for (int call = 0; call < 4; ++call) {
      const int r = msgfile::fallnext();
      if (r < 0 || r >= nlingo || (r != 0 && r == i) || (call >= 2 && r != 0)) {
        fuzz::oracle_failed("fallback candidate " + std::to_string(r) + " of " + std::to_string(i) +
                            " at call " + std::to_string(call));
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::HostRun run;
  fuzz::Input in(data, size);
  const std::size_t split = in.byte();
  const std::string_view bytes = in.rest();
  const std::size_t at = split == 0 ? bytes.size() : bytes.size() * split / 256;
  const std::string_view norvex = bytes.substr(0, at);
  const std::string_view other = bytes.substr(at);
  fuzz::write_file("NORVEX.CFG", norvex);
  fuzz::write_file("OTHER.CFG", other);

  if (!fuzz::survives([&] { scan_both(norvex, other); }))
    fuzz::oracle_failed("the scan ended the run");
  msgfile::reset_tfscan();
  if (fuzz::survives(msgfile::loadlangs)) {
    check_table();
    // A second load keeps the table.
    msgfile::Language** table = msgfile::langtab;
    msgfile::loadlangs();
    if (msgfile::langtab != table) fuzz::oracle_failed("a second load read the file again");
  }
  // Patterns against the configured text.
  const std::string text(bytes.substr(0, bytes.find('\0')));
  const std::string pattern(text.substr(0, text.find('\n')).substr(0, 12));
  const int found = msgfile::findpat(pattern.c_str(), text.c_str());
  if (found < 0 || static_cast<std::size_t>(found) > text.size()) fuzz::oracle_failed("findpat");
  return 0;
}
