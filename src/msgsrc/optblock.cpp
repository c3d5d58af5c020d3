#include "msgsrc/optblock.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "failure/fatal.h"
#include "msgfile/langs.h"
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
  int ending = platform::kEof;    // the character that ended the alternates
  std::string tail;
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

// Index of the first of p[0..n) that is a, b or c; n when there is none.
// Texts are mostly bytes that need no rule, so they are scanned eight at a
// time: a word has one of the three when one of its XORs has a zero byte.
std::size_t find_any(const unsigned char* p, std::size_t n, unsigned char a, unsigned char b,
                     unsigned char c) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    const std::uint64_t xa = w ^ (kOnes * a);
    const std::uint64_t xb = w ^ (kOnes * b);
    const std::uint64_t xc = w ^ (kOnes * c);
    if ((((xa - kOnes) & ~xa) | ((xb - kOnes) & ~xb) | ((xc - kOnes) & ~xc)) & kHighs) break;
  }
  while (i < n && p[i] != a && p[i] != b && p[i] != c) ++i;
  return i;
}

void ensure_altpos() {
  const std::size_t need = std::max<int>(msgfile::nlingo, 1);
  if (g.altpos.size() < need) g.altpos.resize(need, 0);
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
  if (c == platform::kEof) return 0;

  std::string& rec = g.record;
  rec.assign(g.column, ' ');
  char cand[kNameCap + 2] = {};  // one more than a name may hold, to tell it too long
  std::size_t candlen = 0;
  bool in_run = false;
  bool prev_white = true;
  std::size_t word = 0;  // index in rec of the last word's start
  do {
    rec.push_back(static_cast<char>(c));
    if (platform::ascii_alnum(c)) {
      if (!in_run) candlen = 0;
      in_run = true;
      if (candlen < kNameCap + 1) cand[candlen++] = static_cast<char>(c);
    } else {
      in_run = false;
    }
    const bool white = util::is_white(c);
    if (prev_white && !white) word = rec.size() - 1;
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
  g.lead.assign(rec, 0, word > 2 ? word - 2 : 0);

  if (!rdtext(g.src, &g.text)) {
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
      if (!rdtext(g.src, nullptr)) {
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
  for (int c = g.ending; c != platform::kEof && c != '\n'; c = getch(g.src)) {
    if (c != '\r' && c != '\0') g.rest.push_back(static_cast<char>(c));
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
      const std::size_t i = find_any(p, n, '}', '~', '\r');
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

void wrtext(platform::DosFile* f) {
  const char* s = g.text.data();
  const std::size_t n = g.text.size();
  std::size_t i = 0;
  while (i < n) {
    const std::size_t j =
        i + find_any(reinterpret_cast<const unsigned char*>(s + i), n - i, '\n', '}', '~');
    if (j > i && platform::dos_fwrite(s + i, 1, j - i, f) != j - i) failure::fatal("Disk full!");
    if (j == n) break;
    const int mark = s[j] == '\n' ? '\r' : '~';
    if (platform::dos_fputc(mark, f) == platform::kEof ||
        platform::dos_fputc(static_cast<unsigned char>(s[j]), f) == platform::kEof) {
      failure::fatal("Disk full!");
    }
    i = j + 1;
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
long long optaltpos(int j) {
  return j >= 0 && static_cast<std::size_t>(j) < g.altpos.size() ? g.altpos[j] : 0;
}
const std::string& opttail() { return g.tail; }

void reset_optblock() { g = OptBlockState{}; }

}  // namespace msgsrc
