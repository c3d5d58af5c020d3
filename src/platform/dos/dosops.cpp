// The DOS file operations by name: delete, rename, replace, link, directory
// sync, truename, existence, and whether a link may be followed.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos/ascii.h"
#include "platform/dos/cleanup.h"
#include "platform/dos/dircache.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dospath.h"
#include "platform/dos/fileseam.h"

namespace platform {

namespace {

int fail_with_errno() {
  set_dos_errno(errno != 0 ? errno : EIO);
  return -1;
}

// The directory that holds the entry a DOS path names ("" for the current).
std::string parent_of(const char* dos) {
  const std::size_t name = dos_name_offset(dos);
  if (name == 0) return "";
  if (name == 1) return "\\";
  return std::string(dos, name - 1);
}

// An existing entry and a name for it that may be new, with the state of
// their directories' listings for the change about to be made.
bool resolve_pair(const char* existing, const char* target, std::string* from, std::string* to,
                  DirChange* from_entry, DirChange* to_entry) {
  if (!resolve_dos_path(existing, Resolve::kExisting, from) ||
      !resolve_dos_path(target, Resolve::kCreate, to, to_entry)) {
    return false;
  }
  *from_entry = dir_change_of(*from);
  return true;
}

FileIdentity identity_of(const FileStat& st) {
  FileIdentity id;
  id.dev = st.dev;
  id.ino = st.ino;
  id.size = st.size;
  id.ctime_sec = st.ctime_s;
  id.ctime_nsec = st.ctime_ns;
  id.mtime_sec = st.mtime_s;
  return id;
}

// Runs a two-path operation of the seam, noting its error.
int seam_call(int (*op)(const char*, const char*), const std::string& from, const std::string& to) {
  errno = 0;
  return op(from.c_str(), to.c_str()) == 0 ? 0 : fail_with_errno();
}

// Moves an entry to a new name; over_existing says whether a file that already
// stands under the new name may be replaced.
int move_entry(const char* oldpath, const char* newpath, bool over_existing) {
  std::string from, to;
  DirChange from_entry, to_entry;
  if (!resolve_pair(oldpath, newpath, &from, &to, &from_entry, &to_entry)) {
    return fail_with_errno();
  }
  // DOS never renames over a file; the target resolves to any case variant,
  // so that is refused too.
  FileStat st;
  if (!over_existing) {
    errno = 0;
    if (file_ops().lstat(to.c_str(), &st) == 0) {
      set_dos_errno(EEXIST);
      return -1;
    }
    // Not knowing whether the name is taken is no leave to take it.
    if (!is_absence(errno)) return fail_with_errno();
  }
  const int rc = seam_call(rename_minding_scratch, from, to);
  note_renamed(from_entry, to_entry, rc == 0);
  return rc;
}

// Makes a second name for an existing entry through op.
int link_entry(const char* existing, const char* newpath, int (*op)(const char*, const char*)) {
  std::string from, to;
  DirChange from_entry, to_entry;
  if (!resolve_pair(existing, newpath, &from, &to, &from_entry, &to_entry)) {
    return fail_with_errno();
  }
  const int rc = seam_call(op, from, to);
  note_created(to_entry, rc == 0);
  return rc;
}

// Removes the entry a DOS path names through op.
int remove_entry(const char* path, int (*op)(const char*)) {
  std::string real;
  if (!resolve_dos_path(path, Resolve::kExisting, &real)) return fail_with_errno();
  const DirChange entry = dir_change_of(real);
  errno = 0;
  const int rc = op(real.c_str()) == 0 ? 0 : fail_with_errno();
  note_removed(entry, rc == 0);
  return rc;
}

}  // namespace

int dos_remove(const char* path) { return remove_entry(path, unlink_minding_scratch); }

void dos_remove_scratch(const char* path) {
  std::string real;
  if (resolve_dos_path(path, Resolve::kExisting, &real)) remove_scratch_at(real);
}

void remove_scratch_at(const std::string& real) {
  const int err = dos_errno();
  const DirChange entry = dir_change_of(real);
  note_removed(entry, unlink_if_scratch(real.c_str()) == 0);
  set_dos_errno(err);
}

int dos_rename(const char* oldpath, const char* newpath) {
  return move_entry(oldpath, newpath, false);
}

int dos_replace(const char* oldpath, const char* newpath) {
  return move_entry(oldpath, newpath, true);
}

int dos_link(const char* existing, const char* newpath) {
  return link_entry(existing, newpath,
                    [](const char* from, const char* to) { return file_ops().link(from, to); });
}

int dos_link_scratch(const char* existing, const char* newpath) {
  return link_entry(existing, newpath, link_minding_scratch);
}

int dos_syncdir(const char* path) {
  const std::string dir = parent_of(path);
  std::string real = ".";
  if (!dir.empty() && !resolve_dos_path(dir.c_str(), Resolve::kExisting, &real)) {
    return fail_with_errno();
  }
  errno = 0;
  const int fd = file_ops().open(real.c_str(), kOpenRead | kOpenDirectory, 0);
  if (fd < 0) return fail_with_errno();
  errno = 0;
  int rc = file_ops().fsync(fd) == 0 ? 0 : fail_with_errno();
  errno = 0;
  if (file_ops().close(fd) != 0) rc = fail_with_errno();
  return rc;
}

int dos_truename(const char* path, char* out, std::size_t cap) {
  std::string real;
  if (!resolve_dos_path(path, Resolve::kExisting, &real)) {
    fail_with_errno();
    return 0;
  }
  errno = 0;
  char* canon = file_ops().realpath(real.c_str());
  if (canon == nullptr) {
    fail_with_errno();
    return 0;
  }
  const std::size_t len = std::strlen(canon);
  const bool fits = len < cap;
  if (fits) {
    std::memcpy(out, canon, len + 1);
  } else {
    set_dos_errno(ENAMETOOLONG);
  }
  std::free(canon);
  return fits ? 1 : 0;
}

int dos_exists(const char* path) {
  // A name that cannot be looked at counts as taken.
  std::string real;
  FileStat st;
  errno = 0;
  if (resolve_dos_path(path, Resolve::kExisting, &real, nullptr, &st)) return 1;
  return is_absence(errno) ? 0 : 1;
}

int dos_samefile(const char* existing, const char* other) {
  std::string a, b;
  FileStat sa, sb;
  if (!resolve_dos_path(existing, Resolve::kExisting, &a) || file_ops().stat(a.c_str(), &sa) != 0 ||
      !resolve_dos_path(other, Resolve::kCreate, &b)) {
    return 0;
  }
  if (file_ops().stat(b.c_str(), &sb) == 0) {
    return sa.dev == sb.dev && sa.ino == sb.ino ? 1 : 0;
  }
  // Not there (yet): the same name in the same directory but for case is
  // still the same file to a case-blind system.
  const std::size_t na = dos_name_offset(a.c_str());
  const std::size_t nb = dos_name_offset(b.c_str());
  const std::string da = na == 0 ? "." : a.substr(0, na);
  const std::string db = nb == 0 ? "." : b.substr(0, nb);
  FileStat pa, pb;
  return ascii_equalci(a.c_str() + na, b.c_str() + nb) && file_ops().stat(da.c_str(), &pa) == 0 &&
                 file_ops().stat(db.c_str(), &pb) == 0 && pa.dev == pb.dev && pa.ino == pb.ino
             ? 1
             : 0;
}

int dos_fidentity(DosFile* f, FileIdentity* id) {
  FileStat st;
  errno = 0;
  if (file_ops().fstat(f->fd, &st) != 0) return fail_with_errno();
  *id = identity_of(st);
  return 0;
}

int dos_identity(const char* path, FileIdentity* id) {
  std::string real;
  if (!resolve_dos_path(path, Resolve::kExisting, &real)) return fail_with_errno();
  FileStat st;
  errno = 0;
  if (file_ops().stat(real.c_str(), &st) != 0) return fail_with_errno();
  *id = identity_of(st);
  return 0;
}

int dos_islink(const char* path) {
  std::string real;
  FileStat st;
  return resolve_dos_path(path, Resolve::kExisting, &real, nullptr, &st) && st.is_link() ? 1 : 0;
}

int dos_isfile(const char* path) {
  std::string real;
  if (!resolve_dos_path(path, Resolve::kExisting, &real)) return 0;
  FileStat st;
  return file_ops().stat(real.c_str(), &st) == 0 && st.is_regular() ? 1 : 0;
}

int dos_link_trusted(const char* path, std::string* target) {
  std::string real;
  FileStat st;
  // What cannot be found or looked at is followed by nobody: the open that
  // comes next meets the same.
  if (!resolve_dos_path(path, Resolve::kExisting, &real, nullptr, &st) || !st.is_link()) {
    return 1;
  }
  if (st.uid == file_ops().run_user() || st.uid == 0) return 1;
  char buf[4096];
  const long n = file_ops().readlink(real.c_str(), buf, sizeof buf);
  target->assign(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
  return 0;
}

}  // namespace platform
