// The system calls under the DOS files, the directory listings and searches,
// reachable through one table so that tests can make any of them fail (fault
// injection). Production code never changes the table. Every call the
// program makes on the file system goes through it, except the removal of the
// scratch files at the very end of a run (platform/dos/cleanup.h), which has no
// one left to report a failure to, the birth times the record of scratch files
// notes (statx, which the table lacks), the run lock's locks, and the screen
// dump written for tests.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace platform {

// The flags of FileOps::open, the same on every system: one access mode and
// any of the others. Descriptors are never inherited by other programs.
enum OpenFlag : int {
  kOpenRead = 0,
  kOpenWrite = 1,
  kOpenReadWrite = 2,
  kOpenAccess = 3,  // the bits of the access mode
  kOpenCreate = 0x10,
  kOpenExclusive = 0x20,  // with kOpenCreate: fail when the name is taken
  kOpenTruncate = 0x40,
  kOpenAppend = 0x80,      // every write at the end
  kOpenNoFollow = 0x100,   // a symbolic link (reparse point) as the last component fails: ELOOP
  kOpenDirectory = 0x200,  // only a directory opens (for its sync)
  kOpenNonBlock = 0x400    // a FIFO or a device opens without waiting for its other end
};

// What the program learns of a directory entry.
struct FileStat {
  enum class Kind { kRegular, kDirectory, kLink, kFifo, kDevice, kOther };
  Kind kind = Kind::kOther;
  unsigned perms = 0;  // the permission bits (07777); 0200 says writable
  long long size = 0;
  // The same device and file number is the same file.
  std::uint64_t dev = 0, ino = 0, nlink = 0;
  unsigned uid = 0, gid = 0;  // the owner and group (0 where the system has none)
  // Contents written, and entry changed (status change; on Windows the
  // change time too), to the nanosecond where the system keeps them.
  std::int64_t mtime_s = 0, mtime_ns = 0, ctime_s = 0, ctime_ns = 0;
  bool is_dir() const { return kind == Kind::kDirectory; }
  bool is_regular() const { return kind == Kind::kRegular; }
  bool is_link() const { return kind == Kind::kLink; }
};

// One record of FileOps::getdents: reclen bytes in all (even, so the next
// one is aligned), of which the name with its NUL.
struct DirRecord {
  unsigned short reclen;
  char name[1];
};

// Paths are the bytes the program holds. On Windows each byte is a character
// of code page 437 (the names the catalogue stores), turned into UTF-16 for
// the system and back for the names a listing reports.
struct FileOps {
  // flags: OpenFlag bits; mode: the permission bits of a file created.
  int (*open)(const char* path, int flags, unsigned mode);
  long (*read)(int fd, void* buf, std::size_t n);
  long (*write)(int fd, const void* buf, std::size_t n);
  long long (*lseek)(int fd, long long offset, int whence);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*rename)(const char* oldpath, const char* newpath);
  int (*link)(const char* oldpath, const char* newpath);
  int (*unlink)(const char* path);
  // Writes at offset without moving the descriptor's position on POSIX
  // (Windows moves it): for a file written only this way.
  long (*pwrite)(int fd, const void* buf, std::size_t n, long long offset);
  // stat follows a symbolic link, lstat reports the link itself.
  int (*stat)(const char* path, FileStat* st);
  int (*lstat)(const char* path, FileStat* st);
  int (*fstat)(int fd, FileStat* st);
  int (*fchmod)(int fd, unsigned mode);
  // A directory stream, and in st the directory as opened, before any name
  // is read. readdir gives the next name (valid until the next call; "." and
  // ".." may come too), nullptr at the end with errno left 0, and on a
  // failure with errno set.
  void* (*opendir)(const char* path, FileStat* st);
  const char* (*readdir)(void* dir);
  int (*closedir)(void* dir);
  // As realpath(3) with no buffer: a string to free(), or nullptr.
  char* (*realpath)(const char* path);
  // Starts writing the bytes [offset, offset + length) of the file to the
  // disk without waiting; advisory, a failure changes nothing.
  void (*writeback)(int fd, long long offset, long long length);
  // A file for reading and writing that has no name and is gone once
  // closed (kOpenReadWrite), or -1.
  int (*open_unnamed)();
  // The names of an open directory (opened with kOpenDirectory), the next
  // ones as DirRecords into buf: the bytes given, 0 at the end, -1 on a
  // failure. Needs no heap.
  long (*getdents)(int fd, void* buf, std::size_t n);
  // Gives the file another owner and group where the run may; -1 (EPERM)
  // where it may not. A no-op where the system has no owners.
  int (*fchown)(int fd, unsigned owner, unsigned group);
  // What a symbolic link says (not NUL-terminated): the bytes put in buf,
  // -1 on a failure.
  long (*readlink)(const char* path, char* buf, std::size_t n);
  // The user and group the run's files are made by (0: root, or a system
  // without owners).
  unsigned (*run_user)();
  unsigned (*run_group)();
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
