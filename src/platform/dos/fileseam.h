// The system calls under the DOS files, reachable through one table so that
// tests can make any of them fail (fault injection). Production code never
// changes the table.
#pragma once

#include <cstddef>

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
};

// The table in use; tests may replace entries and must call reset_file_ops().
FileOps& file_ops();
// The real system calls.
const FileOps& real_file_ops();
void reset_file_ops();

}  // namespace platform
