#include "platform/dos/dosappend.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/dos/ascii.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dospath.h"
#include "platform/dos/fileseam.h"

namespace platform {

namespace {

constexpr std::size_t kMaxName = 256;  // one entry of a directory
// Never through a link someone planted under the name, and never waiting on
// a FIFO (checked_open).
constexpr int kFlags = kOpenWrite | kOpenCreate | kOpenAppend | kOpenNoFollow | kOpenNonBlock;

struct AppendModule {
  int error = 0;  // dos_errno() of the last failed open
};

AppendModule g;

void write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const long w = file_ops().write(fd, p, n);
    if (w <= 0) return;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

// The spelling on disk of a plain name of the current directory, as the DOS
// rules find it: the name itself when it is there, else its first case
// variant in byte order, else the name as given (which a creation then
// spells). The directory is read into a buffer on the stack: no heap.
void resolve_here(const char* name, char* out) {
  std::strcpy(out, name);
  FileStat st;
  if (file_ops().lstat(name, &st) == 0) return;
  const int dir = file_ops().open(".", kOpenRead | kOpenDirectory, 0);
  if (dir < 0) return;
  bool found = false;
  alignas(8) char buf[8192];
  for (;;) {
    const long n = file_ops().getdents(dir, buf, sizeof buf);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      const DirRecord* e = reinterpret_cast<const DirRecord*>(buf + at);
      at += e->reclen;
      if (!ascii_equalci(e->name, name)) continue;
      if (!found || std::strcmp(e->name, out) < 0) std::strcpy(out, e->name);
      found = true;
    }
  }
  file_ops().close(dir);
}

// Opens the system path for appending when it is a regular file of one name
// or a new one, so the lines cannot land in a file outside the directory
// (through a symbolic or a hard link); -1 with dos_errno() set otherwise.
int checked_open(const char* path) {
  errno = 0;
  const int fd = file_ops().open(path, kFlags, 0666);
  if (fd >= 0) {
    if (!keep_if_regular(fd)) return -1;
    FileStat st;
    errno = 0;
    if (file_ops().fstat(fd, &st) == 0 && st.nlink <= 1) return fd;
    set_dos_errno(errno != 0 ? errno : EMLINK);  // a hard link: "Too many links"
    file_ops().close(fd);
    return -1;
  }
  const int err = errno != 0 ? errno : EIO;
  // A FIFO without a reader refuses a writer that will not wait (ENXIO):
  // say what it is.
  FileStat st;
  if (err == ENXIO && file_ops().lstat(path, &st) == 0 && !st.is_regular()) {
    note_not_regular(st);
  } else {
    set_dos_errno(err);
  }
  return -1;
}

int open_for_append(const char* dos_name) {
  const std::size_t len = std::strlen(dos_name);
  set_dos_errno(ENOENT);
  if (len == 0 || has_drive(dos_name)) return -1;
  if (dos_name_offset(dos_name) == 0) {
    if (len >= kMaxName || std::strcmp(dos_name, ".") == 0 || std::strcmp(dos_name, "..") == 0) {
      return -1;
    }
    char name[kMaxName];
    resolve_here(dos_name, name);
    return checked_open(name);
  }
  std::string real;
  if (!resolve_dos_path(dos_name, Resolve::kCreate, &real)) {
    set_dos_errno(errno != 0 ? errno : ENOENT);
    return -1;
  }
  return checked_open(real.c_str());
}

}  // namespace

int dos_append_open(const char* dos_name) {
  const int fd = open_for_append(dos_name);
  if (fd < 0) g.error = dos_errno();
  return fd;
}

const char* dos_append_failure() { return dos_strerror(g.error); }

void dos_append_write(int handle, const char* text, std::size_t len) {
  char buf[512];
  std::size_t n = 0;
  for (std::size_t i = 0; i < len; ++i) {
    if (n + 2 > sizeof buf) {
      write_all(handle, buf, n);
      n = 0;
    }
    if (text[i] == '\n') buf[n++] = '\r';
    buf[n++] = text[i];
  }
  write_all(handle, buf, n);
}

void dos_append_close(int handle) { file_ops().close(handle); }

void reset_dos_append() { g = AppendModule{}; }

}  // namespace platform
