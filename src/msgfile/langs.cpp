#include "msgfile/langs.h"

#include <cstdlib>
#include <cstring>

#include "failure/fatal.h"
#include "failure/memory.h"
#include "msgfile/tfscan.h"
#include "platform/dos/ascii.h"
#include "util/hostfiles.h"
#include "util/strhelp.h"

namespace msgfile {

std::int16_t nlingo = 0;
Language** langtab = nullptr;
std::int16_t curlang = 0;

namespace {

constexpr const char* kCfgName = util::kConfigFile;

struct LangsState {
  std::int16_t fall_lang = 0;  // the language whose fallbacks are produced
  std::int16_t fall_step = 0;  // 0 none returned, 1 ANSI returned, 2 English returned
};

LangsState g;

// The value as a DOS long (white space, an optional sign, digits up to the
// first other character; no digits give 0; out of range saturates), reduced
// to its low 16 bits.
std::int16_t low16_of_long(const char* s) {
  constexpr long long kMax = 2147483647LL;
  constexpr long long kMin = -2147483648LL;
  while (util::is_white(static_cast<unsigned char>(*s))) ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  long long v = 0;
  for (; *s >= '0' && *s <= '9'; ++s) {
    if (v <= kMax) v = v * 10 + (*s - '0');  // stops growing once beyond the range
  }
  if (negative) v = -v;
  if (v > kMax) v = kMax;
  if (v < kMin) v = kMin;
  return static_cast<std::int16_t>(
      static_cast<std::uint16_t>(static_cast<unsigned long long>(v) & 0xFFFFu));
}

// The table of nlingo references, zero-filled. A count of 0 asks for 0 bytes,
// which the allocator refuses; a table beyond what one 16-bit request can hold
// is no more to be had than that.
void alloc_table() {
  if (nlingo < 0) failure::fatal("NORVEX.CFG: NEGATIVE NLINGO VALUE (%d)", nlingo);
  const std::size_t bytes = static_cast<std::size_t>(nlingo) * sizeof(Language*);
  if (bytes > 0xFFFFu) failure::outofmem();
  langtab = static_cast<Language**>(failure::getzmem(static_cast<std::uint16_t>(bytes)));
}

// Copies the word at s (up to a separator) into an extension field, cut to fit.
const char* copy_ext_word(char* dst, std::size_t cap, const char* s, const char* seps) {
  const std::size_t len = std::strcspn(s, seps);
  const std::size_t n = len < cap - 1 ? len : cap - 1;
  std::memcpy(dst, s, n);
  std::memset(dst + n, 0, cap - n);
  return s + len;
}

// "EXT=": up to three words separated by runs of ", \t;"; missing second and
// third extensions repeat the first.
void set_ext(Language* lang, const char* value) {
  constexpr const char* kSeps = ", \t;";
  constexpr std::size_t kCap = sizeof lang->ext[0];
  int words = 0;
  const char* s = value + std::strspn(value, kSeps);
  while (words < 3 && *s != '\0') {
    s = copy_ext_word(lang->ext[words++], kCap, s, kSeps);
    s += std::strspn(s, kSeps);
  }
  if (words == 0) std::memset(lang->ext[0], 0, kCap);
  for (int i = words < 1 ? 1 : words; i < 3; ++i) std::memcpy(lang->ext[i], lang->ext[0], kCap);
}

// One "LNG..." line of the second pass, already shifted past "LNG".
void take_lng_line(int* count, Language** cur) {
  if (tfskey("=")) {
    if (*count >= nlingo) failure::fatal("MORE THAN NLINGO \"LNG=\" LINES IN NORVEX.CFG");
    Language* lang = static_cast<Language*>(failure::getzmem(sizeof(Language)));
    util::boundcpy(lang->name, tfsval, sizeof lang->name);
    langtab[(*count)++] = lang;
    *cur = lang;
    return;
  }
  Language* lang = *cur;
  if (lang == nullptr) failure::fatal("FIRST LNGXXX= OPTION IN NORVEX.CFG MUST BE LNG=");
  if (tfskey("DSC=")) {
    util::boundcpy(lang->dsc, tfsval, sizeof lang->dsc);
  } else if (tfskey("EXT=")) {
    set_ext(lang, tfsval);
  } else if (tfskey("EDT=")) {
    util::boundcpy(lang->edt, tfsval, sizeof lang->edt);
  } else if (tfskey("YES=")) {
    util::boundcpy(lang->yes, tfsval, sizeof lang->yes);
  } else if (tfskey("NO=")) {
    util::boundcpy(lang->no, tfsval, sizeof lang->no);
  }
}

bool valid_lang(int lang) { return langtab != nullptr && lang >= 0 && lang < nlingo; }

}  // namespace

void loadlangs() {
  if (langtab != nullptr) return;
  if (tfscan(kCfgName) != 1) failure::fatal("CANNOT FIND NORVEX.CFG");

  int state;
  while ((state = tfsline()) != kTfsIdle) {
    if (state == kTfsLine && tfskey("NLingo=")) {
      nlingo = low16_of_long(tfsval);
      alloc_table();
      break;
    }
  }
  if (langtab == nullptr) failure::fatal("NORVEX.CFG IS MISSING THE \"NLingo=\" LINE");

  int count = 0;
  Language* cur = nullptr;
  while ((state = tfsline()) != kTfsIdle) {
    if (state != kTfsLine || !tfskey("LNG")) continue;
    tfsshift();
    take_lng_line(&count, &cur);
  }
  if (count != nlingo) failure::fatal("LESS THAN NLINGO \"LNG=\" LINES IN NORVEX.CFG");
}

int findlang(const char* name) {
  int found = -1;
  int matches = 0;
  for (int i = 0; i < nlingo && langtab != nullptr; ++i) {
    if (!util::prefixci(name, langtab[i]->name)) continue;
    if (util::equalci(name, langtab[i]->name)) return i;
    ++matches;
    found = i;
  }
  return matches == 1 ? found : -1;
}

int findpat(const char* pattern, const char* text) {
  for (const char* start = text; *start != '\0'; ++start) {
    const char* p = pattern;
    const char* t = start;
    for (;;) {
      if (*p == '\0') return static_cast<int>(t - text);
      const unsigned char tc = static_cast<unsigned char>(*t);
      if (*p == '-') {
        if (tc == '\0' || platform::ascii_alnum(tc)) break;
        while (*t != '\0' && !platform::ascii_alnum(platform::ascii_byte(*t))) ++t;
        ++p;
        continue;
      }
      if (tc == '\0' ||
          platform::ascii_lower(platform::ascii_byte(*p)) != platform::ascii_lower(tc))
        break;
      ++p;
      ++t;
    }
  }
  return 0;
}

int ansilang(int lang) {
  if (!valid_lang(lang)) return -1;
  const char* name = langtab[lang]->name;
  const char* slash = std::strchr(name, '/');
  if (slash == nullptr) return -1;
  char buf[sizeof langtab[0]->name + 4];
  const std::size_t head = static_cast<std::size_t>(slash - name) + 1;
  std::memcpy(buf, name, head);
  std::memcpy(buf + head, "ANSI", 5);
  return findlang(buf);
}

int englang(int lang) {
  if (!valid_lang(lang)) return -1;
  const char* slash = std::strchr(langtab[lang]->name, '/');
  if (slash == nullptr) return -1;
  char buf[17];
  util::boundcpy(buf, "English", sizeof buf);
  std::strncat(buf, slash, sizeof buf - 1 - std::strlen(buf));
  return findlang(buf);
}

void fallbeg(int lang) {
  g.fall_lang = static_cast<std::int16_t>(lang);
  g.fall_step = 0;
}

int fallnext() {
  int r;
  switch (g.fall_step) {
    case 0:
      r = ansilang(g.fall_lang);
      if (r != -1 && r != g.fall_lang) {
        g.fall_step = 1;
        return r;
      }
      [[fallthrough]];
    case 1:
      r = englang(g.fall_lang);
      if (r != -1 && r != g.fall_lang) {
        g.fall_step = 2;
        return r;
      }
      return 0;
    default:
      return 0;
  }
}

void reset_langs() {
  if (langtab != nullptr) {
    for (int i = 0; i < nlingo; ++i) std::free(langtab[i]);
    std::free(langtab);
  }
  langtab = nullptr;
  nlingo = 0;
  curlang = 0;
  g = LangsState{};
}

}  // namespace msgfile
