#include "platform/dospath.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/dosfile.h"

namespace platform {

namespace {

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

bool entry_exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The entry of dir that equals name without regard to case; the smallest in
// byte order when several do.
bool find_case_variant(const std::string& dir, const std::string& name, std::string* found) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return false;
  bool any = false;
  while (const dirent* e = ::readdir(d)) {
    if (!same_name_ci(e->d_name, name.c_str())) continue;
    if (!any || std::strcmp(e->d_name, found->c_str()) < 0) *found = e->d_name;
    any = true;
  }
  ::closedir(d);
  return any;
}

}  // namespace

bool has_drive(const char* dos) { return dos[0] != '\0' && dos[1] == ':'; }

bool same_name_ci(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (fold(*a) != fold(*b)) return false;
  }
  return *a == *b;
}

bool resolve_dos_path(const char* dos, Resolve how, std::string* out) {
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
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    const std::string exact = join(cur, part);
    if (part == "." || part == ".." || entry_exists(exact)) {
      cur = exact;
      continue;
    }
    std::string variant;
    if (find_case_variant(cur, part, &variant)) {
      cur = join(cur, variant);
      continue;
    }
    if (how == Resolve::kCreate && i + 1 == parts.size()) {
      cur = exact;
      continue;
    }
    errno = ENOENT;
    return false;
  }
  *out = cur.empty() ? "." : cur;
  return true;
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
  const char* file = p;
  for (const char* q = p; *q != '\0'; ++q) {
    if (is_dos_sep(*q)) file = q + 1;
  }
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
