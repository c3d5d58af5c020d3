// The system calls under the DOS files, the directory listings and searches,
// reachable through one table so that tests can make any of them fail (fault
// injection). Production code never changes the table. Every call the
// program makes on the file system goes through it, except the removal of the
// scratch files at the very end of a run (platform/dos/cleanup.h), which has no
// one left to report a failure to, and the screen dump written for tests.
#pragma once

#include <cerrno>
#include <cstddef>

struct stat;
struct dirent;

namespace platform {

struct FileOps {
  int (*open)(const char* path, int flags, unsigned mode);
  long (*read)(int fd, void* buf, std::size_t n);
  long (*write)(int fd, const void* buf, std::size_t n);
  long long (*lseek)(int fd, long long offset, int whence);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*rename)(const char* oldpath, const char* newpath);
  int (*link)(const char* oldpath, const char* newpath);
  int (*unlink)(const char* path);
  int (*ftruncate)(int fd, long long length);
  int (*stat)(const char* path, struct ::stat* st);
  int (*lstat)(const char* path, struct ::stat* st);
  int (*fstat)(int fd, struct ::stat* st);
  int (*fchmod)(int fd, unsigned mode);
  // A directory stream (a DIR*); readdir gives nullptr at the end with errno
  // left 0, and on a failure with errno set.
  void* (*opendir)(const char* path);
  struct ::dirent* (*readdir)(void* dir);
  int (*closedir)(void* dir);
  // As realpath(3) with no buffer: a string to free(), or nullptr.
  char* (*realpath)(const char* path);
  // The raw entries of an open directory (getdents64 records) into buf: the
  // bytes given, 0 at the end, -1 on a failure. Needs no heap.
  long (*getdents)(int fd, void* buf, std::size_t n);
};

// The table in use; tests may replace entries and must call reset_file_ops().
FileOps& file_ops();
// The real system calls.
const FileOps& real_file_ops();
void reset_file_ops();

// An error of a file system query that means the entry is not there, as
// opposed to a failure to find out.
inline bool is_absence(int err) { return err == ENOENT || err == ENOTDIR; }

}  // namespace platform
