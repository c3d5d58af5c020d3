#include "platform/dos/dospath.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/dos/dircache.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/fileseam.h"

namespace platform {

namespace {

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// Whether path names an entry: 1 yes (*st what lstat says of it), 0 no, -1
// when that cannot be found out (errno saying why).
int entry_exists(const std::string& path, FileStat* st) {
  if (file_ops().lstat(path.c_str(), st) == 0) return 1;
  return is_absence(errno) ? 0 : -1;
}

// The spelling on disk of name among its case variants: itself when it is
// there, else the first in byte order; false when there are none.
bool spelling_in(const std::vector<std::string>* variants, const std::string& name,
                 std::string* found) {
  if (variants == nullptr) return false;
  const bool exact = std::binary_search(variants->begin(), variants->end(), name);
  *found = exact ? name : variants->front();
  return true;
}

// The spelling on disk of name in dir when the listing holds it in some case.
// Whether the listing could be read is in change.
bool find_in_listing(const std::string& dir, const std::string& name, DirChange* change,
                     std::string* found) {
  return spelling_in(dir_variants(dir, name, change), name, found);
}

}  // namespace

bool has_drive(const char* dos) { return dos[0] != '\0' && dos[1] == ':'; }

bool resolve_dos_path(const char* dos, Resolve how, std::string* out, DirChange* change,
                      FileStat* last) {
  if (dos == nullptr || dos[0] == '\0' || has_drive(dos)) {
    errno = ENOENT;
    return false;
  }
  std::vector<std::string> parts;
  std::string piece;
  for (const char* p = dos;; ++p) {
    if (*p == '\0' || is_dos_sep(*p)) {
      if (!piece.empty()) parts.push_back(piece);
      piece.clear();
      if (*p == '\0') break;
    } else {
      piece += *p;
    }
  }
  std::string cur = is_dos_sep(dos[0]) ? "/" : "";
  if (change != nullptr) *change = DirChange{};
  FileStat st;
  bool looked = false;  // st is what lstat says of cur
  for (std::size_t i = 0; i < parts.size(); ++i) {
    looked = false;
    const std::string& part = parts[i];
    const std::string exact = join(cur, part);
    const bool to_create = how == Resolve::kCreate && i + 1 == parts.size();
    if (part == "." || part == "..") {
      if (to_create && change != nullptr) *change = dir_change_of(exact);
      cur = exact;
      continue;
    }
    // An exact name is found with one lstat; a name about to be created is
    // looked up in the listing, which the creation then updates.
    if (!to_create) {
      const int there = entry_exists(exact, &st);
      if (there < 0) return false;
      if (there > 0) {
        cur = exact;
        looked = true;
        continue;
      }
    }
    DirChange local;
    DirChange* note = to_create && change != nullptr ? change : &local;
    std::string found;
    if (find_in_listing(cur, part, note, &found)) {
      note->name = found;
      cur = join(cur, found);
      continue;
    }
    if (to_create) {
      // New, or in a directory that cannot be listed: the name as given.
      note->name = part;
      cur = exact;
      continue;
    }
    // A directory that could not be read says nothing about the name: that
    // is a failure, not a missing file.
    if (is_absence(errno)) errno = ENOENT;
    return false;
  }
  *out = cur.empty() ? "." : cur;
  if (last == nullptr) return true;
  if (looked) {
    *last = st;
    return true;
  }
  return file_ops().lstat(out->c_str(), last) == 0;
}

std::string resolve_beside(const DirChange& near, const std::string& name, DirChange* change) {
  std::string found;
  // New, or in a directory that cannot be listed: the name as given.
  if (!spelling_in(dir_variants_as_checked(near, name, change), name, &found)) found = name;
  change->name = found;
  return join(near.dir, found);
}

// Turbo C's fnsplit: the drive is "X:" when the path starts with one, the
// directory runs to the last separator (kept), the extension starts at the
// last '.' of the file part, and "." or ".." are names, not extensions.
void dos_fnsplit(const char* path, char* drive, char* dir, char* name, char* ext) {
  auto put = [](char* dst, std::size_t cap, const char* src, std::size_t len) {
    if (dst == nullptr) return;
    if (len > cap - 1) len = cap - 1;
    std::memcpy(dst, src, len);
    dst[len] = '\0';
  };
  const char* p = path;
  std::size_t drive_len = has_drive(p) ? 2 : 0;
  put(drive, kMaxDrive, p, drive_len);
  p += drive_len;
  const char* file = p + dos_name_offset(p);
  put(dir, kMaxDir, p, static_cast<std::size_t>(file - p));
  const std::size_t file_len = std::strlen(file);
  const char* dot = nullptr;
  if (std::strcmp(file, ".") != 0 && std::strcmp(file, "..") != 0) dot = std::strrchr(file, '.');
  const std::size_t name_len = dot != nullptr ? static_cast<std::size_t>(dot - file) : file_len;
  put(name, kMaxFile, file, name_len);
  if (dot != nullptr) {
    put(ext, kMaxExt, dot, std::strlen(dot));
  } else {
    put(ext, kMaxExt, "", 0);
  }
}

// Turbo C's fnmerge: a drive gets its ':', a directory its closing '\\', an
// extension its '.'; the result is cut to kMaxPath - 1 characters.
void dos_fnmerge(char* path, const char* drive, const char* dir, const char* name,
                 const char* ext) {
  std::string s;
  if (drive != nullptr && drive[0] != '\0') {
    s += drive[0];
    s += ':';
  }
  if (dir != nullptr && dir[0] != '\0') {
    s += dir;
    if (!is_dos_sep(s.back())) s += '\\';
  }
  if (name != nullptr) s += name;
  if (ext != nullptr && ext[0] != '\0') {
    if (ext[0] != '.') s += '.';
    s += ext;
  }
  if (s.size() > kMaxPath - 1) s.resize(kMaxPath - 1);
  std::memcpy(path, s.c_str(), s.size() + 1);
}

}  // namespace platform
