#include "msgfile/langs.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "failure/fatal.h"
#include "failure/memory.h"
#include "msgfile/tfscan.h"
#include "platform/dos/ascii.h"
#include "util/hostfiles.h"
#include "util/strhelp.h"
#include "util/warnings.h"

namespace msgfile {

std::int16_t nlingo = 0;
Language** langtab = nullptr;
std::int16_t curlang = 0;

namespace {

constexpr const char* kCfgName = util::kConfigFile;

// The table of references to the languages must fit one request of the
// allocator, whose sizes are 16-bit.
constexpr long long kMaxLanguages = 0xFFFF / sizeof(Language*);

struct LangsState {
  std::int16_t fall_lang = 0;  // the language whose fallbacks are produced
  std::int16_t fall_step = 0;  // 0 none returned, 1 ANSI returned, 2 English returned
};

LangsState g;

// The number of languages that the value of the "NLingo=" line gives, or 0
// when it gives none: no digits, or a number outside 1 to kMaxLanguages. The
// value is read as a DOS long (white space, an optional sign, digits up to
// the first other character; beyond the range of one it saturates).
long long languages_of(const char* s) {
  constexpr long long kMax = 2147483647LL;
  while (util::is_white(static_cast<unsigned char>(*s))) ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  if (*s < '0' || *s > '9') return 0;
  long long v = 0;
  for (; *s >= '0' && *s <= '9'; ++s) {
    if (v <= kMax) v = v * 10 + (*s - '0');  // stops growing once beyond the range
  }
  return negative || v > kMaxLanguages ? 0 : v;
}

// Where in NORVEX.CFG the line the scan holds stands.
failure::FaultPlace here() { return failure::FaultPlace{tfspath(), tfslineno()}; }

// The count of languages, checked before anything is allocated for it: a
// count the table cannot hold is a fault of the file, not a want of memory.
void set_nlingo(const char* value) {
  const long long count = languages_of(value);
  if (count == 0) {
    // The summary line has the file and the line in front already.
    const std::string line = std::to_string(tfslineno());
    failure::fatal_at_summarised(
        here(), "%.0s%.0sNLINGO VALUE \"%s\" IS NOT A NUMBER OF LANGUAGES FROM 1 TO %d",
        "%s LINE %s: NLINGO VALUE \"%s\" IS NOT A NUMBER OF LANGUAGES FROM 1 TO %d", kCfgName,
        line.c_str(), value, static_cast<int>(kMaxLanguages));
  }
  nlingo = static_cast<std::int16_t>(count);
  langtab = static_cast<Language**>(failure::getzmem(
      static_cast<std::uint16_t>(static_cast<std::size_t>(count) * sizeof(Language*))));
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
    if (*count >= nlingo)
      failure::fatal_at(here(), "MORE THAN NLINGO \"LNG=\" LINES IN NORVEX.CFG");
    Language* lang = static_cast<Language*>(failure::getzmem(sizeof(Language)));
    util::boundcpy(lang->name, tfsval, sizeof lang->name);
    langtab[(*count)++] = lang;
    *cur = lang;
    return;
  }
  Language* lang = *cur;
  if (lang == nullptr) failure::fatal_at(here(), "FIRST LNGXXX= OPTION IN NORVEX.CFG MUST BE LNG=");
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
  if (tfscan(kCfgName) != 1) {
    util::say_what_is(kCfgName);
    failure::fatal("CANNOT FIND NORVEX.CFG");
  }

  int state;
  int last_line = 0;  // of the file, for a fault found at its end
  while ((state = tfsline()) != kTfsIdle) {
    if (state != kTfsLine) continue;
    last_line = tfslineno();
    if (tfskey("NLingo=")) {
      set_nlingo(tfsval);
      break;
    }
  }
  const failure::FaultPlace file_end{tfspath(), last_line};
  if (langtab == nullptr) failure::fatal_at(file_end, "NORVEX.CFG IS MISSING THE \"NLingo=\" LINE");
  const failure::FaultPlace count_line = here();

  int count = 0;
  Language* cur = nullptr;
  while ((state = tfsline()) != kTfsIdle) {
    if (state != kTfsLine || !tfskey("LNG")) continue;
    tfsshift();
    take_lng_line(&count, &cur);
  }
  if (count != nlingo)
    failure::fatal_at(count_line, "LESS THAN NLINGO \"LNG=\" LINES IN NORVEX.CFG");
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
