#include "platform/dos/fileseam.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace platform {

namespace {

int real_open(const char* path, int flags, unsigned mode) {
  return ::open(path, flags, static_cast<mode_t>(mode));
}
long real_read(int fd, void* buf, std::size_t n) { return ::read(fd, buf, n); }
long real_write(int fd, const void* buf, std::size_t n) { return ::write(fd, buf, n); }
long long real_lseek(int fd, long long offset, int whence) {
  return ::lseek(fd, static_cast<off_t>(offset), whence);
}
int real_fsync(int fd) { return ::fsync(fd); }
int real_close(int fd) { return ::close(fd); }
int real_rename(const char* oldpath, const char* newpath) { return ::rename(oldpath, newpath); }
int real_link(const char* oldpath, const char* newpath) { return ::link(oldpath, newpath); }
int real_unlink(const char* path) { return ::unlink(path); }
int real_ftruncate(int fd, long long length) { return ::ftruncate(fd, static_cast<off_t>(length)); }

constexpr FileOps kRealOps = {real_open,  real_read,   real_write, real_lseek,  real_fsync,
                              real_close, real_rename, real_link,  real_unlink, real_ftruncate};

struct FileSeamModule {
  FileOps ops = kRealOps;
};

FileSeamModule g;

}  // namespace

FileOps& file_ops() { return g.ops; }

const FileOps& real_file_ops() { return kRealOps; }

void reset_file_ops() { g = FileSeamModule{}; }

}  // namespace platform
