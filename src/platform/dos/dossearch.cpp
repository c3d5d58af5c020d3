#include "platform/dos/dossearch.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "platform/dos/dircache.h"
#include "platform/dos/dospath.h"
#include "platform/dos/dosstamp.h"
#include "platform/dos/fileseam.h"

namespace platform {

namespace {

constexpr int kAttrReadOnly = 0x01;
constexpr int kAttrDirectory = 0x10;
constexpr int kAttrArchive = 0x20;

// Characters that no DOS file name holds. A Linux name with one of them is
// left out: it could not be named back the DOS way, and '\\', '*' or '?' in a
// reported name would make the caller's next path or pattern mean something
// else.
constexpr char kNotInDosNames[] = "\"*+,/:;<=>?[\\]| ";

// Every byte that no DOS name holds: those above and the control bytes. The
// search asks this of every name of the directory, so it is one look-up.
struct ByteSet {
  bool has[256] = {};
};
constexpr ByteSet kBadInNames = [] {
  ByteSet set;
  for (int c = 0; c < 0x20; ++c) set.has[c] = true;
  for (const char* p = kNotInDosNames; *p != '\0'; ++p)
    set.has[static_cast<unsigned char>(*p)] = true;
  return set;
}();

struct DosSearchModule {
  Dta default_area;
  Dta* current = &default_area;
};

DosSearchModule g;

bool fits_83(const std::string& name) {
  const std::size_t dot = name.find('.');
  const std::size_t base = dot == std::string::npos ? name.size() : dot;
  if (base < 1 || base > 8) return false;
  if (dot != std::string::npos) {
    const std::size_t ext = name.size() - dot - 1;
    if (ext > 3 || name.find('.', dot + 1) != std::string::npos) return false;
  }
  for (char c : name) {
    if (kBadInNames.has[static_cast<unsigned char>(c)]) return false;
  }
  return true;
}

// The 11 characters of the directory entry form: the name part padded with
// blanks to 8, the extension padded to 3; in a pattern '*' becomes '?' up to
// the end of its part.
void entry_form(const char* s, char out[11]) {
  std::memset(out, ' ', 11);
  int i = 0;
  for (; *s != '\0' && *s != '.'; ++s) {
    if (i >= 8) continue;
    if (*s == '*') {
      while (i < 8) out[i++] = '?';
    } else {
      out[i++] = fold_char(*s);
    }
  }
  if (*s != '.') return;
  ++s;
  for (i = 8; *s != '\0' && *s != '.'; ++s) {
    if (i >= 11) continue;
    if (*s == '*') {
      while (i < 11) out[i++] = '?';
    } else {
      out[i++] = fold_char(*s);
    }
  }
}

// '?' stands for any character, the padding blanks included, so "FILE?.TXT"
// finds FILE.TXT as DOS does.
bool wildcard_match(const char pattern[11], const char name[11]) {
  for (int i = 0; i < 11; ++i) {
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  }
  return true;
}

std::string in_dir(const std::string& dir, const std::string& name) {
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Whether an entry of this kind is reported for the attribute asked.
bool kind_wanted(const FileStat& st, int attr) {
  if (st.is_regular()) return true;
  return st.is_dir() && (attr & kAttrDirectory) != 0;
}

// Stamps outside what a DOS directory entry can hold are pinned to its ends.
void stamp(std::int64_t mtime_s, std::uint16_t* date, std::uint16_t* time) {
  const auto mtime = static_cast<std::time_t>(mtime_s);
  std::tm t{};
  if (::localtime_r(&mtime, &t) == nullptr || t.tm_year + 1900 < 1980) {
    *date = pack_dos_date(1980, 1, 1);
    *time = 0;
  } else if (t.tm_year + 1900 > 2107) {
    *date = pack_dos_date(2107, 12, 31);
    *time = pack_dos_time(23, 59, 58);
  } else {
    *date = pack_dos_date(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    *time = pack_dos_time(t.tm_hour, t.tm_min, t.tm_sec);
  }
}

// Reports the next pending name that still exists and is of a kind asked
// for. The names come grouped by their upper-case form, each group in byte
// order, so the first of a group that qualifies stands for the group: a name
// that differs only in case from one reported is one DOS name, and opening it
// resolves to the exact upper-case spelling or else to the first variant in
// byte order.
bool step(Dta* area) {
  while (area->error == 0 && area->next < area->pending.size()) {
    const std::string& disk = area->pending[area->next++];
    FileStat st;
    if (file_ops().stat(in_dir(area->dir, disk).c_str(), &st) != 0) {
      // Gone since the listing was read, or a failure to look at it.
      if (!is_absence(errno)) area->error = errno;
      continue;
    }
    if (!kind_wanted(st, area->attr_wanted)) continue;
    area->attr = st.is_dir() ? kAttrDirectory : kAttrArchive;
    if ((st.perms & 0200) == 0) area->attr |= kAttrReadOnly;
    area->mtime = st.mtime_s;
    area->size = dos_entry_size(st.size);
    const std::string u = fold_name(disk);
    std::memcpy(area->name, u.c_str(), u.size() + 1);
    while (area->next < area->pending.size() && fold_name(area->pending[area->next]) == u) {
      ++area->next;
    }
    return true;
  }
  area->name[0] = '\0';
  return false;
}

// Whether a name of the listing (its upper-case form) fits the pattern in
// entry form.
bool matches(const std::string& upper, const char want[11]) {
  char have[11];
  entry_form(upper.c_str(), have);
  return wildcard_match(want, have);
}

// Names of the listing that a search never reports: dot-files (and "").
bool hidden(const std::string& upper) { return upper.empty() || upper[0] == '.'; }

// Whether it can be reported for that pattern.
bool reportable(const std::string& upper, const char want[11]) {
  return !hidden(upper) && fits_83(upper) && matches(upper, want);
}

// The upper-case names that a pattern without wildcards can match: the name
// and extension parts of its entry form, and with no extension also the name
// with a bare dot, which has the same entry form.
std::vector<std::string> exact_names(const char want[11]) {
  std::string base(want, 8);
  std::string ext(want + 8, 3);
  base.erase(base.find_last_not_of(' ') + 1);
  ext.erase(ext.find_last_not_of(' ') + 1);
  if (!ext.empty()) return {base + "." + ext};
  return {base, base + "."};
}

// Records the names of a group that is no DOS name, where they are of a kind
// the search asks for.
void note_skipped(Dta* area, const std::vector<std::string>& names) {
  for (const std::string& disk : names) {
    FileStat st;
    if (file_ops().stat(in_dir(area->dir, disk).c_str(), &st) != 0) {
      if (!is_absence(errno)) area->error = errno;
    } else if (kind_wanted(st, area->attr_wanted)) {
      area->skipped.push_back(disk);
    }
  }
}

// Fills the pending names of a search in dir for the pattern in entry form.
void collect(Dta* area, const char want[11]) {
  if (std::memchr(want, '?', 11) == nullptr) {
    for (const std::string& u : exact_names(want)) {
      const std::vector<std::string>* names = dir_variants(area->dir, u);
      if (names == nullptr && !is_absence(errno)) area->error = errno;
      if (names != nullptr && reportable(u, want)) {
        area->pending.insert(area->pending.end(), names->begin(), names->end());
      }
    }
    return;
  }
  const DirGroups* groups = dir_listing(area->dir);
  if (groups == nullptr) {
    if (!is_absence(errno)) area->error = errno;
    return;
  }
  std::vector<const DirGroups::value_type*> found;
  for (const auto& group : *groups) {
    if (hidden(group.first)) continue;
    if (!fits_83(group.first)) {
      note_skipped(area, group.second);
    } else if (matches(group.first, want)) {
      found.push_back(&group);
    }
  }
  std::sort(area->skipped.begin(), area->skipped.end());
  std::sort(found.begin(), found.end(),
            [](const auto* a, const auto* b) { return a->first < b->first; });
  for (const auto* group : found) {
    area->pending.insert(area->pending.end(), group->second.begin(), group->second.end());
  }
}

}  // namespace

std::uint16_t Dta::time() const {
  std::uint16_t d, t;
  stamp(mtime, &d, &t);
  return t;
}

std::uint16_t Dta::date() const {
  std::uint16_t d, t;
  stamp(mtime, &d, &t);
  return d;
}

void set_dta(Dta* area) { g.current = area != nullptr ? area : &g.default_area; }

Dta* get_dta() { return g.current; }

bool find_first(const char* pattern, int attr) {
  Dta* area = g.current;
  area->pending.clear();
  area->skipped.clear();
  area->next = 0;
  area->name[0] = '\0';
  area->attr_wanted = attr;
  area->error = 0;
  area->pattern = pattern != nullptr ? pattern : "";
  if (pattern == nullptr || has_drive(pattern)) return false;
  const char* file = pattern + dos_name_offset(pattern);
  if (*file == '\0') return false;
  std::string dir_dos(pattern, static_cast<std::size_t>(file - pattern));
  if (dir_dos.size() > 1) dir_dos.pop_back();  // the separator, unless it is the root
  if (dir_dos.empty()) {
    area->dir.assign(1, '.');  // not = ".": GCC 12 warns falsely on that
  } else if (!resolve_dos_path(dir_dos.c_str(), Resolve::kExisting, &area->dir)) {
    if (!is_absence(errno)) area->error = errno;
    return false;
  }
  char want[11];
  entry_form(file, want);
  collect(area, want);
  return step(area);
}

bool find_next() { return step(g.current); }

void reset_dossearch() {
  g.default_area = Dta{};
  g.current = &g.default_area;
}

}  // namespace platform
