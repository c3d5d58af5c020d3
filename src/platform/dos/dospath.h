// DOS paths on the Linux file system: the rules by which a name the program
// writes the DOS way finds the file it means.
//
// '\\' and '/' both separate directories. Each component resolves to the entry
// of that exact name when there is one, otherwise to an entry that differs
// from it only in the case of ASCII letters (the first such name in byte order,
// so the choice is stable). A drive letter names no directory here. Case
// variants come from the directory listings kept in dircache.h, so a lookup
// costs the same however many names the directory holds.
#pragma once

#include <cstddef>
#include <string>

#include "platform/dos/dircache.h"

namespace platform {

struct FileStat;

enum class Resolve {
  kExisting,  // every component must exist
  kCreate,    // the last component may be new; then it keeps the spelling given
};

// The Linux path that the DOS path names, or false (errno set) when it names
// nothing: a drive letter, an empty path, a missing directory, or with
// kExisting a missing last component; errno is then ENOENT or ENOTDIR, any
// other value telling of a failure to look (a directory that could not be
// read, a failed lstat). With kCreate, change (when given)
// receives the last component's directory and name and the state of that
// directory's listing, for the caller to note the change it then makes.
// With kExisting and last, *last receives what lstat says of the entry found
// (the lookup's own where it made one); false, errno set, when that fails.
bool resolve_dos_path(const char* dos, Resolve how, std::string* out, DirChange* change = nullptr,
                      FileStat* last = nullptr);

// The Linux path of a new entry name (one component) in the directory of
// near, an entry just resolved with kCreate: the resolution that name would
// get, from the directory's listing as that one checked it. change receives
// the state for the change the caller then makes.
std::string resolve_beside(const DirChange& near, const std::string& name, DirChange* change);

// True when the path begins with a drive ("C:...").
bool has_drive(const char* dos);

// True for the separators of a DOS path.
inline bool is_dos_sep(char c) { return c == '\\' || c == '/'; }

// Where the last component of a DOS path begins: just after its last
// separator, 0 when it has none. What comes before is the directory part.
inline std::size_t dos_name_offset(const char* dos) {
  std::size_t at = 0;
  for (std::size_t i = 0; dos[i] != '\0'; ++i) {
    if (is_dos_sep(dos[i])) at = i + 1;
  }
  return at;
}

// Records the system error number that dos_errno() reports.
void set_dos_errno(int e);

// Whether an open descriptor is a regular file. When it is not, it is closed
// and dos_errno() says why: EISDIR for a directory, kErrNotFile for any other
// entry (its kind kept for dos_open_failure), the system's error when it could
// not be looked at.
bool keep_if_regular(int fd);
// Sets dos_errno() for an entry that is no regular file, as keep_if_regular
// does; ELOOP for a symbolic link.
void note_not_regular(const FileStat& st);

}  // namespace platform
