#include "msgsrc/optblock.h"

#include <algorithm>
#include <utility>

#include "failure/fatal.h"
#include "msgfile/langs.h"
#include "msgsrc/textgrammar.h"
#include "platform/dos/ascii.h"
#include "util/strhelp.h"

namespace msgsrc {

namespace {

// The file name that the format messages show.
constexpr const char* kMsgName = "the .MSG file";

// Visitors of walk_text: reading a text into a string, and skipping it while
// finding out whether it is in written form. Both count the source's line
// feeds: each one is a step that stands for a line end.
struct ReadInto {
  std::string& buf;
  long& line;
  void plain(const unsigned char* p, std::size_t n) {
    buf.append(reinterpret_cast<const char*>(p), n);
  }
  void step(const TextStep& s) {
    if (s.out >= 0) buf.push_back(static_cast<char>(s.out));
    if (s.out == '\n') ++line;
  }
};

struct SkipNoting {
  long& line;
  bool same = true;
  void plain(const unsigned char*, std::size_t) {}
  void step(const TextStep& s) {
    same = same && s.kept;
    if (s.out == '\n') ++line;
  }
};

// Where a format error lies. The summary line's formats take the ".MSG file"
// argument as "%.0s", which shows nothing: the place names the file there.
failure::FaultPlace at_line(const std::string& path, long line) {
  return failure::FaultPlace{path.c_str(), line};
}

}  // namespace

BlockReader::BlockReader(platform::DosFile* src, std::string path, ReadFailure cant_read, bool hold)
    : src_(src),
      path_(std::move(path)),
      cant_read_(cant_read),
      hold_(hold),
      slot_(static_cast<std::size_t>(std::max<int>(msgfile::nlingo, 1))) {}

// A read error must not pass for the end of the file: the rewrite would then
// put a cut-off copy in the user's file's place.
void BlockReader::check_read() {
  if (platform::dos_ferror(src_)) cant_read_(path_);
}

inline int BlockReader::getch() {
  const int c = platform::dos_fgetc(src_);
  if (c == platform::kEof) check_read();
  if (c == '\n') ++line_;
  return c;
}

void BlockReader::no_closing_brace(long line) const {
  failure::fatal_at_summarised(
      at_line(path_, line), "After \"%s {\", we can't find a normal \"}\"%.0s",
      "After \"%s {\", we can't find a normal \"}\" in %s", name_, kMsgName);
}

void BlockReader::seek(long long at) {
  if (platform::dos_fseek(src_, at, 0) != 0) cant_read_(path_);
}

std::size_t BlockReader::peek(const unsigned char** p) {
  const std::size_t n = platform::dos_fpeekfill(src_, p);
  if (n == 0) check_read();
  return n;
}

bool BlockReader::read_text(int j, bool into_text) {
  Slot& slot = slot_[static_cast<std::size_t>(j)];
  bool ended;
  if (into_text) {
    text_.clear();
    ReadInto v{text_, line_};
    ended = walk_text(src_, v);
    slot.same = false;
  } else {
    SkipNoting v{line_};
    ended = walk_text(src_, v);
    slot.same = v.same;
  }
  if (!ended) {
    check_read();
    return false;
  }
  slot.end = platform::dos_ftell(src_) - 1;
  return true;
}

int BlockReader::skipws() {
  column_ = 0;
  for (;;) {
    const int c = getch();
    if (c == platform::kEof || !util::is_white(c)) return c;
    column_ = c == '\n' ? 0 : column_ + 1;
  }
}

bool BlockReader::next() {
  int c = skipws();
  tail_.clear();
  spans_ = OptSpans{};
  if (c == platform::kEof) {
    spans_.record_at = -1;  // nothing followed the last block
    return false;
  }
  spans_.record_at = platform::dos_ftell(src_) - 1;
  spans_.column = column_;
  // The writer comes back here for the block's pieces.
  platform::dos_fkeep(src_, spans_.record_at);

  std::string& rec = record_;
  rec.clear();
  if (hold_) rec.assign(column_, ' ');
  std::size_t reclen = column_;  // characters of the record so far
  char cand[kNameCap + 2] = {};  // one more than a name may hold, to tell it too long
  std::size_t candlen = 0;
  bool in_run = false;
  bool prev_white = true;
  std::size_t word = 0;  // index in the record of the last word's start
  std::size_t word_len = 0;
  do {
    if (hold_) rec.push_back(static_cast<char>(c));
    ++reclen;
    if (platform::ascii_alnum(c)) {
      if (!in_run) candlen = 0;
      in_run = true;
      if (candlen < kNameCap + 1) cand[candlen++] = static_cast<char>(c);
    } else {
      in_run = false;
    }
    const bool white = util::is_white(c);
    if (!white) {
      if (prev_white) {
        word = reclen - 1;
        word_len = 0;
      }
      ++word_len;
    }
    prev_white = white;
    c = getch();
  } while (c != '{' && c != platform::kEof);

  if (c == platform::kEof) {
    // No further block: what was read is text after the last one.
    tail_.swap(rec);
    return false;
  }
  if (candlen > kNameCap) {
    cand[kNameCap] = '\0';
    failure::fatal_at_summarised(at_line(path_, line_), "Option name \"%s...\" is too long%.0s",
                                 "Option name \"%s...\" is too long in %s", cand, kMsgName);
  }
  cand[candlen] = '\0';
  std::copy(cand, cand + candlen + 1, name_);

  // In the normal layout the last word is the name at the start of its line,
  // and the two characters cut are the CR LF before it; the writer puts it back.
  spans_.lead_len = word > 2 ? word - 2 : 0;
  // Blanks alone are the indentation of what the cut took away: white space
  // before the block, which the line ends the writer puts between blocks
  // replace. Kept, they would be written and dropped by the next read.
  if (spans_.lead_len <= spans_.column) spans_.lead_len = 0;
  if (hold_) lead_.assign(rec, 0, spans_.lead_len);
  spans_.word_at = spans_.record_at + static_cast<long long>(word - spans_.column);
  spans_.word_len = word_len;

  slot_[0].pos = platform::dos_ftell(src_);
  const long open_line = line_;
  if (!read_text(0, hold_)) no_closing_brace(open_line);
  return true;
}

int BlockReader::alts() {
  slots_ = 0;
  bool after_text = true;
  for (;;) {
    const int c = getch();
    if (c == ',') {
      ++slots_;
      if (slots_ >= msgfile::nlingo) {
        failure::fatal_at_summarised(
            at_line(path_, line_), "There are more than %d languages defined for option %s%.0s",
            "There are more than %d languages defined for option\n%s in %s.",
            static_cast<int>(msgfile::nlingo), name_, kMsgName);
      }
      slot_[static_cast<std::size_t>(slots_)].pos = 0;
      after_text = false;
    } else if (c == '{') {
      if (after_text) {
        failure::fatal_at_summarised(
            at_line(path_, line_),
            "The alternate language versions of %s%.0s need to be separated by commas",
            "The alternate language versions of %s in %s\nneed to be separated by commas", name_,
            kMsgName);
      }
      slot_[static_cast<std::size_t>(slots_)].pos = platform::dos_ftell(src_);
      const long open_line = line_;
      if (!read_text(slots_, false)) no_closing_brace(open_line);
      after_text = true;
    } else {
      ++slots_;
      ending_ = c;
      return c;
    }
  }
}

void BlockReader::rest() {
  rest_.clear();
  if (ending_ == platform::kEof) {
    spans_.rest_at = -1;
    return;
  }
  spans_.rest_at = platform::dos_ftell(src_) - 1;
  spans_.rest_whole = true;
  if (ending_ == '\n') return;
  if (ending_ != '\r' && ending_ != '\0') rest_.push_back(static_cast<char>(ending_));
  // Unless it is held, only the part that can hold the type letter is kept;
  // a longer rest is copied from the source when the block is written.
  for (;;) {
    const unsigned char* p;
    const std::size_t n = peek(&p);
    if (n == 0) return;
    const std::size_t end = scan_for<'\n'>(p, n);
    for (std::size_t i = 0; i < end; ++i) {
      if (p[i] == '\r' || p[i] == '\0') continue;
      if (!hold_ && rest_.size() >= kRestCap) {
        spans_.rest_whole = false;
        break;
      }
      rest_.push_back(static_cast<char>(p[i]));
    }
    if (end < n) {
      platform::dos_fskip(src_, end + 1);  // the LF is consumed
      ++line_;
      return;
    }
    platform::dos_fskip(src_, n);
  }
}

char BlockReader::type() const {
  // The format kept at most kRestCap characters of the rest of line, so the
  // letter is looked for there only.
  const std::size_t n = std::min(rest_.size(), kRestCap);
  const char* s = rest_.data();
  std::size_t i = 0;
  while (i < n && s[i] == ' ') ++i;
  if (i < n && s[i] == '(') {
    std::size_t close = i + 1;
    while (close < n && s[close] != ')') ++close;
    if (close < n) {
      i = close + 1;
      while (i < n && s[i] == ' ') ++i;
    }
  }
  return i < n ? s[i] : '\0';
}

bool BlockReader::load(int j) {
  seek(altpos(j));
  // Loading keeps what the skip found out of the slot's form, and the count
  // of lines: its caller goes back to where the count holds.
  const bool same = slot_[static_cast<std::size_t>(j)].same;
  const long line = line_;
  const bool ended = read_text(j, true);
  slot_[static_cast<std::size_t>(j)].same = same;
  line_ = line;
  return ended;
}

std::vector<std::optional<std::string>> BlockReader::slot_texts() {
  const long long resume = platform::dos_ftell(src_);
  std::vector<std::optional<std::string>> texts;
  for (int j = 0; j < slots_; ++j) {
    if (altpos(j) == 0) {
      texts.emplace_back();
      continue;
    }
    if (!load(j)) cant_read_(path_);
    texts.emplace_back(text_);
  }
  seek(resume);
  return texts;
}

long long BlockReader::altpos(int j) const {
  return j >= 0 && static_cast<std::size_t>(j) < slot_.size() ? slot_[j].pos : 0;
}

bool BlockReader::altsame(int j, long long* end) const {
  if (altpos(j) == 0 || !slot_[static_cast<std::size_t>(j)].same) return false;
  *end = slot_[static_cast<std::size_t>(j)].end;
  return true;
}

std::size_t lastword(const char* s, std::size_t len) {
  if (len == 0) return 0;
  std::size_t i = len - 1;
  while (util::is_white(static_cast<unsigned char>(s[i]))) {
    if (i == 0) return 0;
    --i;
  }
  while (!util::is_white(static_cast<unsigned char>(s[i]))) {
    if (i == 0) return 0;
    --i;
  }
  return i + 1;
}

}  // namespace msgsrc
