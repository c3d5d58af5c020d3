#include "platform/dos/dosappend.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/dos/dospath.h"
#include "platform/dos/fileseam.h"

namespace platform {

namespace {

constexpr std::size_t kMaxName = 260;   // a DOS path
constexpr std::size_t kMaxPath = 4096;  // the Linux path it resolves to

struct AppendModule {
  char dos_name[kMaxName] = {};
  char path[kMaxPath] = {};
  bool ready = false;
  bool preparing = false;
  int error = 0;  // errno of the last failed open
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

}  // namespace

bool dos_append_prepare(const char* dos_name) {
  const std::size_t len = std::strlen(dos_name);
  if (len >= kMaxName) return false;
  g.preparing = true;
  std::string real;
  const bool found = resolve_dos_path(dos_name, Resolve::kCreate, &real);
  g.preparing = false;
  if (!found || real.size() >= kMaxPath) return false;
  std::memcpy(g.dos_name, dos_name, len + 1);
  std::memcpy(g.path, real.c_str(), real.size() + 1);
  g.ready = true;
  return true;
}

namespace {

int open_for_append(const char* dos_name) {
  constexpr int kFlags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
  // Memory ran out while the name was being resolved: the name as it stands.
  if (g.preparing) return file_ops().open(dos_name, kFlags, 0666);
  if (!(g.ready && std::strcmp(g.dos_name, dos_name) == 0) && !dos_append_prepare(dos_name)) {
    return -1;
  }
  return file_ops().open(g.path, kFlags, 0666);
}

}  // namespace

int dos_append_open(const char* dos_name) {
  errno = 0;
  const int fd = open_for_append(dos_name);
  if (fd < 0) g.error = errno != 0 ? errno : ENOENT;
  return fd;
}

const char* dos_append_failure() { return std::strerror(g.error); }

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
