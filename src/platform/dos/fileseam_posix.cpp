// The file seam's real calls on a POSIX system.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

#include "platform/dos/fileseam.h"

namespace platform {

namespace {

// Each of our flags and the system's. A table: as a chain of tests the
// mapping compiled into some 3 KB of code that every open ran through.
struct FlagPair {
  int ours, posix;
};
// The access mode is absent because it is a two-bit number with kOpenRead as 0, which no
// single-bit test could find.
constexpr FlagPair kFlagPairs[] = {
    {kOpenCreate, O_CREAT},      {kOpenExclusive, O_EXCL},    {kOpenTruncate, O_TRUNC},
    {kOpenAppend, O_APPEND},     {kOpenNoFollow, O_NOFOLLOW}, {kOpenDirectory, O_DIRECTORY},
    {kOpenNonBlock, O_NONBLOCK},
};

// For example, kOpenWrite | kOpenCreate | kOpenTruncate is 0x51: the low two bits pick O_WRONLY,
// the loop adds O_CREAT and O_TRUNC, and O_CLOEXEC is there whatever was asked.
int posix_flags(int flags) {
  // The fourth entry keeps the index in range when both access bits are set; such a value opens
  // for reading.
  static constexpr int kAccess[] = {O_RDONLY, O_WRONLY, O_RDWR, O_RDONLY};
  int f = O_CLOEXEC | kAccess[flags & kOpenAccess];
  for (const FlagPair& p : kFlagPairs) {
    if ((flags & p.ours) != 0) f |= p.posix;
  }
  return f;
}

// Sets every field of FileStat, so nothing is left of what the caller's structure held before.
void convert(const struct ::stat& in, FileStat* out) {
  if (S_ISREG(in.st_mode)) {
    out->kind = FileStat::Kind::kRegular;
  } else if (S_ISDIR(in.st_mode)) {
    out->kind = FileStat::Kind::kDirectory;
  } else if (S_ISLNK(in.st_mode)) {
    out->kind = FileStat::Kind::kLink;
  } else if (S_ISFIFO(in.st_mode)) {
    out->kind = FileStat::Kind::kFifo;
  } else if (S_ISCHR(in.st_mode) || S_ISBLK(in.st_mode)) {
    out->kind = FileStat::Kind::kDevice;
  } else {
    out->kind = FileStat::Kind::kOther;
  }
  // st_mode carries the file type above these bits: 0100644 becomes 0644.
  out->perms = in.st_mode & 07777;
  out->size = in.st_size;
  out->dev = in.st_dev;
  out->ino = in.st_ino;
  out->nlink = in.st_nlink;
  out->uid = in.st_uid;
  out->gid = in.st_gid;
  out->mtime_s = in.st_mtim.tv_sec;
  out->mtime_ns = in.st_mtim.tv_nsec;
  out->ctime_s = in.st_ctim.tv_sec;
  out->ctime_ns = in.st_ctim.tv_nsec;
}

// A stat-like call, its result converted.
template <typename Call>
int converted(Call call, FileStat* st) {
  struct ::stat raw;
  // On a failure *st stays untouched and errno is the system call's own.
  if (call(&raw) != 0) return -1;
  convert(raw, st);
  return 0;
}

// The process's umask still applies to a file created here: mode 0666 under umask 022 gives 0644.
int real_open(const char* path, int flags, unsigned mode) {
  return ::open(path, posix_flags(flags), static_cast<mode_t>(mode));
}
// A count below n is no error, and a call interrupted by a signal is not retried; callers handle
// both.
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
// On Linux a descriptor opened with kOpenAppend writes at the end here too, whatever offset says.
long real_pwrite(int fd, const void* buf, std::size_t n, long long offset) {
  return ::pwrite(fd, buf, n, static_cast<off_t>(offset));
}
int real_stat(const char* path, FileStat* st) {
  return converted([&](struct ::stat* raw) { return ::stat(path, raw); }, st);
}
int real_lstat(const char* path, FileStat* st) {
  return converted([&](struct ::stat* raw) { return ::lstat(path, raw); }, st);
}
int real_fstat(int fd, FileStat* st) {
  return converted([&](struct ::stat* raw) { return ::fstat(fd, raw); }, st);
}
int real_fchmod(int fd, unsigned mode) { return ::fchmod(fd, static_cast<mode_t>(mode)); }
void* real_opendir(const char* path, FileStat* st) {
  DIR* d = ::opendir(path);
  if (d == nullptr) return nullptr;
  // Asks the open stream, not the path again, so st describes this very directory even if the name
  // has since been given to another.
  if (real_fstat(::dirfd(d), st) != 0) {
    // closedir may change errno; the caller must see why the fstat failed.
    const int err = errno;
    ::closedir(d);
    errno = err;
    return nullptr;
  }
  return d;
}
const char* real_readdir(void* dir) {
  const struct ::dirent* e = ::readdir(static_cast<DIR*>(dir));
  return e != nullptr ? e->d_name : nullptr;
}
int real_closedir(void* dir) { return ::closedir(static_cast<DIR*>(dir)); }
char* real_realpath(const char* path) { return ::realpath(path, nullptr); }
// Starts the write-out of data pages only; durability still takes real_fsync.
void real_writeback(int fd, long long offset, long long length) {
  (void)::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
}
// The file lives in memory, so it needs no writable directory; the name is a label and need not be
// unique.
int real_open_unnamed() { return ::memfd_create("modcat-dry-run", MFD_CLOEXEC); }

// The kernel's getdents64 records, made DirRecords in place: each one is
// shorter than the record it comes from, so the copy never overtakes what it
// has still to read.
long real_getdents(int fd, void* buf, std::size_t n) {
  struct Kernel {
    unsigned long long ino;
    long long off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
  };
  const long got = ::getdents64(fd, buf, n);
  if (got <= 0) return got;
  char* bytes = static_cast<char*>(buf);
  long out = 0;
  for (long at = 0; at < got;) {
    const Kernel* k = reinterpret_cast<const Kernel*>(bytes + at);
    // Read before the move below, which can overwrite this header: in the first record a name of
    // 15 bytes or more, with its NUL, reaches it.
    const unsigned short kernel_len = k->reclen;
    const std::size_t name_len = std::strlen(k->name) + 1;
    // Rounds up to even: "abc" has name_len 4, and 2 + 4 = 6 stays 6; "ab" has 3, and 5 becomes 6.
    const auto len = static_cast<unsigned short>((offsetof(DirRecord, name) + name_len + 1) & ~1u);
    // Source and target can overlap, hence memmove.
    std::memmove(bytes + out + offsetof(DirRecord, name), k->name, name_len);
    reinterpret_cast<DirRecord*>(bytes + out)->reclen = len;
    out += len;
    at += kernel_len;
  }
  return out;
}

int real_fchown(int fd, unsigned owner, unsigned group) {
  return ::fchown(fd, static_cast<uid_t>(owner), static_cast<gid_t>(group));
}
// A target longer than n is cut without an error, so a result equal to n may be incomplete.
long real_readlink(const char* path, char* buf, std::size_t n) { return ::readlink(path, buf, n); }
// The program never changes them: asked once.
unsigned real_run_user() {
  // The effective user, not the real one, is what new files get.
  static const unsigned user = ::geteuid();
  return user;
}
unsigned real_run_group() {
  // In a directory with the set-group-ID bit, new files take the directory's group instead.
  static const unsigned group = ::getegid();
  return group;
}

// Filled by position, so the order must be that of FileOps's members. Neighbours of one type, such
// as real_stat and real_lstat, would swap without a compile error.
constexpr FileOps kRealOps = {
    real_open,     real_read,     real_write,    real_lseek,     real_fsync,
    real_close,    real_rename,   real_link,     real_unlink,    real_pwrite,
    real_stat,     real_lstat,    real_fstat,    real_fchmod,    real_opendir,
    real_readdir,  real_closedir, real_realpath, real_writeback, real_open_unnamed,
    real_getdents, real_fchown,   real_readlink, real_run_user,  real_run_group};

}  // namespace

// The table is a compile-time constant, so it is ready even for calls made before main.
const FileOps& real_file_ops() { return kRealOps; }

}  // namespace platform
