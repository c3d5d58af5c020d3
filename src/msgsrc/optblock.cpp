#include "msgsrc/optblock.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

#include "failure/fatal.h"
#include "msgfile/langs.h"
#include "msgsrc/textscan.h"
#include "platform/dos/ascii.h"
#include "util/strhelp.h"

namespace msgsrc {

namespace {

// The file name that the format messages show.
constexpr const char* kMsgName = "the .MSG file";

struct OptBlockState {
  platform::DosFile* src = nullptr;
  std::string src_path;    // for the read-error message
  std::size_t column = 0;  // white characters skipped since the last LF
  std::string record;      // everything from the indentation up to the '{'
  std::string lead;        // leading text as kept
  char name[kNameCap + 1] = {};
  std::string rest;
  std::string text;           // the text buffer
  std::uint16_t bufsize = 0;  // room set by optbuf; 0 until then
  int slots = 0;
  std::vector<long long> altpos;  // index = language slot
  // Per slot with a text: the offset of its closing '}', and whether its bytes
  // read back and write out unchanged.
  std::vector<long long> altend;
  std::vector<char> altsame;
  int ending = platform::kEof;  // the character that ended the alternates
  std::string tail;
  bool hold = true;  // pieces held as strings too
  OptSpans spans;
};

OptBlockState g;

// A read error must not pass for the end of the file: the rewrite would then
// put a cut-off copy in the user's file's place.
void check_read(platform::DosFile* f) {
  if (platform::dos_ferror(f)) failure::fatal("APPLYEM: CAN'T READ \"%s\"", g.src_path.c_str());
}

inline int getch(platform::DosFile* f) {
  const int c = platform::dos_fgetc(f);
  if (c == platform::kEof) check_read(f);
  return c;
}

// Skips the text of slot j, whose '{' was just consumed, noting where it ends
// and whether its bytes are already its written form: CR LF line ends, no lone
// CR or LF, and no tilde but those of "~~" and "~}". 1 when it ended at its
// '}', 0 at the end of the file.
int sktext(int j) {
  bool same = true;
  unsigned char pending = 0;  // a '~' or CR that ended the last buffer
  for (;;) {
    const unsigned char* p;
    const std::size_t n = platform::dos_fpeekfill(g.src, &p);
    if (n == 0) {
      check_read(g.src);
      return 0;
    }
    std::size_t i = 0;
    if (pending == '\r') {
      if (p[0] == '\n') {
        i = 1;
      } else {
        same = false;
      }
    } else if (pending == '~') {
      const unsigned char d = p[0];
      same = same && (d == '~' || d == '}');
      if (d == '~' || d == '}' || d == '|' || d == ']') i = 1;
    }
    pending = 0;
    // 64 bytes at a time while a byte of look-ahead is left after them: every
    // byte with a rule is a bit, and the pairs that keep the written form
    // ("\r\n", "~~", "~}") take two bits at once.
    while (n - i > 64) {
      std::uint64_t m = same ? mask64<'}', '~', '\r', '\n'>(p + i) : mask64<'}', '~'>(p + i);
      std::size_t next = i + 64;
      while (m != 0) {
        const auto k = static_cast<unsigned>(std::countr_zero(m));
        const std::size_t at = i + k;
        const unsigned char c = p[at];
        unsigned used = 1;
        if (c == '}') {
          platform::dos_fskip(g.src, at + 1);
          g.altend[j] = platform::dos_ftell(g.src) - 1;
          g.altsame[j] = same;
          return 1;
        }
        const unsigned char d = p[at + 1];
        const bool was_same = same;
        if (c == '~') {
          if (d == '~' || d == '}' || d == '|' || d == ']') used = 2;
          same = same && used == 2 && d != '|' && d != ']';
        } else if (c == '\r' && d == '\n') {
          used = 2;
        } else {
          same = false;  // a lone CR or LF
        }
        if (k + used >= 64) {
          next = at + used;
          break;
        }
        m &= ~std::uint64_t{0} << (k + used);
        if (was_same && !same) m &= mask64<'}', '~'>(p + i);  // line ends matter no more
      }
      i = next;
    }
    for (;;) {
      i += scan_for<'}', '~', '\r', '\n'>(p + i, n - i);
      if (i == n) break;
      const unsigned char c = p[i];
      if (c == '}') {
        platform::dos_fskip(g.src, i + 1);
        g.altend[j] = platform::dos_ftell(g.src) - 1;
        g.altsame[j] = same;
        return 1;
      }
      if (c == '\n') {  // a lone LF
        same = false;
        ++i;
        continue;
      }
      if (i + 1 == n) {
        pending = c;
        ++i;
        break;
      }
      const unsigned char d = p[i + 1];
      if (c == '\r') {
        if (d == '\n') {
          i += 2;
        } else {
          same = false;  // a lone CR
          ++i;
        }
      } else if (d == '~' || d == '}') {
        i += 2;
      } else {
        same = false;  // a tilde that is dropped or doubled
        i += d == '|' || d == ']' ? 2 : 1;
      }
    }
    platform::dos_fskip(g.src, n);
  }
}

void ensure_altpos() {
  const std::size_t need = std::max<int>(msgfile::nlingo, 1);
  if (g.altpos.size() < need) {
    g.altpos.resize(need, 0);
    g.altend.resize(need, 0);
    g.altsame.resize(need, 0);
  }
}

}  // namespace

void optsource(platform::DosFile* src, const char* path) {
  g.src = src;
  g.src_path = path != nullptr ? path : "";
}

void optbuf(std::uint16_t size) {
  ensure_altpos();
  g.bufsize = size;
  g.text.clear();
  g.text.shrink_to_fit();
  g.text.reserve(size);
}

std::uint16_t optbufsize() { return g.bufsize; }

bool opthold(bool on) { return std::exchange(g.hold, on); }

int skipws() {
  g.column = 0;
  for (;;) {
    const int c = getch(g.src);
    if (c == platform::kEof || !util::is_white(c)) return c;
    g.column = c == '\n' ? 0 : g.column + 1;
  }
}

int optnext() {
  int c = skipws();
  g.tail.clear();
  g.spans = OptSpans{};
  if (c == platform::kEof) {
    g.spans.record_at = -1;  // nothing followed the last block
    return 0;
  }
  g.spans.record_at = platform::dos_ftell(g.src) - 1;
  g.spans.column = g.column;
  // The writer comes back here for the block's pieces.
  platform::dos_fkeep(g.src, g.spans.record_at);

  std::string& rec = g.record;
  rec.clear();
  if (g.hold) rec.assign(g.column, ' ');
  std::size_t reclen = g.column;  // characters of the record so far
  char cand[kNameCap + 2] = {};   // one more than a name may hold, to tell it too long
  std::size_t candlen = 0;
  bool in_run = false;
  bool prev_white = true;
  std::size_t word = 0;  // index in the record of the last word's start
  std::size_t word_len = 0;
  do {
    if (g.hold) rec.push_back(static_cast<char>(c));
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
    c = getch(g.src);
  } while (c != '{' && c != platform::kEof);

  if (c == platform::kEof) {
    // No further block: what was read is text after the last one.
    g.tail.swap(rec);
    return 0;
  }
  if (candlen > kNameCap) {
    cand[kNameCap] = '\0';
    failure::fatal("Option name \"%s...\" is too long in %s", cand, kMsgName);
  }
  cand[candlen] = '\0';
  std::copy(cand, cand + candlen + 1, g.name);

  // In the normal layout the last word is the name at the start of its line,
  // and the two characters cut are the CR LF before it; the writer puts it back.
  g.spans.lead_len = word > 2 ? word - 2 : 0;
  // Blanks alone are the indentation of what the cut took away: white space
  // before the block, which the line ends the writer puts between blocks
  // replace. Kept, they would be written and dropped by the next read.
  if (g.spans.lead_len <= g.spans.column) g.spans.lead_len = 0;
  if (g.hold) g.lead.assign(rec, 0, g.spans.lead_len);
  g.spans.word_at = g.spans.record_at + static_cast<long long>(word - g.spans.column);
  g.spans.word_len = word_len;

  ensure_altpos();
  g.altpos[0] = platform::dos_ftell(g.src);
  g.altsame[0] = 0;
  if (!(g.hold ? rdtext(g.src, &g.text) : sktext(0))) {
    failure::fatal("After \"%s {\", we can't find a normal \"}\" in %s", g.name, kMsgName);
  }
  return 1;
}

int optalts() {
  ensure_altpos();
  g.slots = 0;
  bool after_text = true;
  for (;;) {
    const int c = getch(g.src);
    if (c == ',') {
      ++g.slots;
      if (g.slots >= msgfile::nlingo) {
        failure::fatal("There are more than %d languages defined for option\n%s in %s.",
                       static_cast<int>(msgfile::nlingo), g.name, kMsgName);
      }
      g.altpos[g.slots] = 0;
      after_text = false;
    } else if (c == '{') {
      if (after_text) {
        failure::fatal(
            "The alternate language versions of %s in %s\nneed to be separated by commas", g.name,
            kMsgName);
      }
      g.altpos[g.slots] = platform::dos_ftell(g.src);
      if (!sktext(g.slots)) {
        failure::fatal("After \"%s {\", we can't find a normal \"}\" in %s", g.name, kMsgName);
      }
      after_text = true;
    } else {
      ++g.slots;
      g.ending = c;
      return c;
    }
  }
}

void optrest() {
  g.rest.clear();
  if (g.ending == platform::kEof) {
    g.spans.rest_at = -1;
    return;
  }
  g.spans.rest_at = platform::dos_ftell(g.src) - 1;
  g.spans.rest_whole = true;
  if (g.ending == '\n') return;
  if (g.ending != '\r' && g.ending != '\0') g.rest.push_back(static_cast<char>(g.ending));
  // Unless it is held, only the part that can hold the type letter is kept;
  // a longer rest is copied from the source when the block is written.
  for (;;) {
    const unsigned char* p;
    const std::size_t n = platform::dos_fpeekfill(g.src, &p);
    if (n == 0) {
      check_read(g.src);
      return;
    }
    const std::size_t end = scan_for<'\n'>(p, n);
    for (std::size_t i = 0; i < end; ++i) {
      if (p[i] == '\r' || p[i] == '\0') continue;
      if (!g.hold && g.rest.size() >= kRestCap) {
        g.spans.rest_whole = false;
        break;
      }
      g.rest.push_back(static_cast<char>(p[i]));
    }
    if (end < n) {
      platform::dos_fskip(g.src, end + 1);  // the LF is consumed
      return;
    }
    platform::dos_fskip(g.src, n);
  }
}

char opttype() {
  // The format kept at most kRestCap characters of the rest of line, so the
  // letter is looked for there only.
  const std::size_t n = std::min(g.rest.size(), kRestCap);
  const char* s = g.rest.data();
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

int optalt(platform::DosFile* f, int j) {
  if (platform::dos_fseek(f, g.altpos[j], 0) != 0) {
    failure::fatal("APPLYEM: CAN'T READ \"%s\"", g.src_path.c_str());
  }
  return rdtext(f, &g.text);
}

int rdtext(platform::DosFile* f, std::string* buf) {
  if (buf != nullptr) buf->clear();
  bool escape = false;
  for (;;) {
    // Most of a text is bytes that need no rule: take them a run at a time
    // straight from the stream's buffer.
    if (!escape) {
      const unsigned char* p;
      const std::size_t n = platform::dos_fpeek(f, &p);
      const std::size_t i =
          buf != nullptr ? scan_for<'}', '~', '\r'>(p, n) : scan_for<'}', '~'>(p, n);
      if (i > 0) {
        if (buf != nullptr) buf->append(reinterpret_cast<const char*>(p), i);
        platform::dos_fskip(f, i);
        if (i == n) continue;
      }
    }
    const int c = getch(f);
    if (c == platform::kEof) return 0;
    if (c == '}' && !escape) return 1;
    if (escape) {
      if ((c == '~' || c == '}' || c == '|' || c == ']') && buf != nullptr) buf->pop_back();
      escape = false;
    } else if (c == '~') {
      escape = true;
    }
    if (c == '\r') continue;
    if (buf != nullptr) buf->push_back(static_cast<char>(c));
  }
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

const std::string& optlead() { return g.lead; }
const char* optname() { return g.name; }
const std::string& optrestline() { return g.rest; }
std::string& opttext() { return g.text; }
int optslots() { return g.slots; }
bool optaltsame(int j, long long* end) {
  if (j < 0 || static_cast<std::size_t>(j) >= g.altpos.size() || g.altpos[j] == 0 ||
      !g.altsame[j]) {
    return false;
  }
  *end = g.altend[j];
  return true;
}
long long optaltpos(int j) {
  return j >= 0 && static_cast<std::size_t>(j) < g.altpos.size() ? g.altpos[j] : 0;
}
const std::string& opttail() { return g.tail; }
const OptSpans& optspans() { return g.spans; }
platform::DosFile* optsrc() { return g.src; }
const char* optsrcname() { return g.src_path.c_str(); }

void reset_optblock() { g = OptBlockState{}; }

}  // namespace msgsrc
