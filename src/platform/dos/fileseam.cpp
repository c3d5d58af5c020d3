#include "platform/dos/fileseam.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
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
int real_stat(const char* path, struct ::stat* st) { return ::stat(path, st); }
int real_lstat(const char* path, struct ::stat* st) { return ::lstat(path, st); }
int real_fstat(int fd, struct ::stat* st) { return ::fstat(fd, st); }
int real_fchmod(int fd, unsigned mode) { return ::fchmod(fd, static_cast<mode_t>(mode)); }
void* real_opendir(const char* path) { return ::opendir(path); }
struct ::dirent* real_readdir(void* dir) {
  return ::readdir(static_cast<DIR*>(dir));
}
int real_closedir(void* dir) { return ::closedir(static_cast<DIR*>(dir)); }
char* real_realpath(const char* path) { return ::realpath(path, nullptr); }
long real_getdents(int fd, void* buf, std::size_t n) { return ::getdents64(fd, buf, n); }

constexpr FileOps kRealOps = {real_open,     real_read,      real_write,   real_lseek,
                              real_fsync,    real_close,     real_rename,  real_link,
                              real_unlink,   real_ftruncate, real_stat,    real_lstat,
                              real_fstat,    real_fchmod,    real_opendir, real_readdir,
                              real_closedir, real_realpath,  real_getdents};

struct FileSeamModule {
  FileOps ops = kRealOps;
};

FileSeamModule g;

}  // namespace

FileOps& file_ops() { return g.ops; }

const FileOps& real_file_ops() { return kRealOps; }

void reset_file_ops() { g = FileSeamModule{}; }

}  // namespace platform
