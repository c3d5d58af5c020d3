// The file seam's real calls on Windows, on the wide API. A path's bytes are
// code page 437 (codepage.h), '/' and '\\' both separators; names read from a
// directory come back the same way, a character the code page lacks as '?'
// (which no DOS name holds, so such a name is never reported or matched).
//
// Descriptors are the C runtime's numbers over the system's handles, so that
// they look as on POSIX; every call goes to the handle itself. Every file is
// opened sharing reading, writing and deletion, as a POSIX file is: another
// program (or this one) may rename or remove it while it is open.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos/codepage.h"
#include "platform/dos/fileseam.h"
#include "platform/dos/widepath.h"

namespace platform {

int errno_of(unsigned long e) {
  switch (e) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
      return EOPNOTSUPP;  // e.g. no hard links on FAT
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_CANT_RESOLVE_FILENAME:
      return ELOOP;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_TOO_MANY_LINKS:
      return EMLINK;
    case ERROR_NEGATIVE_SEEK:
      return EINVAL;
    default:
      return EIO;
  }
}

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

int fail_with(DWORD e) {
  errno = errno_of(e);
  return -1;
}

int fail() { return fail_with(GetLastError()); }

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// A descriptor for the handle (closed when none can be had).
int descriptor_for(HANDLE h, int crt_flags) {
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), crt_flags | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    errno = EMFILE;
  }
  return fd;
}

std::int64_t ticks_of(const FILETIME& t) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) |
                                   t.dwLowDateTime);
}

// 100-nanosecond ticks since 1601 as seconds and nanoseconds since 1970.
void split_ticks(std::int64_t ticks, std::int64_t* s, std::int64_t* ns) {
  constexpr std::int64_t kTicksTo1970 = 116444736000000000LL;
  const std::int64_t t = ticks - kTicksTo1970;
  *s = t / 10000000;
  *ns = (t % 10000000) * 100;
  if (*ns < 0) {
    *s -= 1;
    *ns += 1000000000;
  }
}

bool is_link_tag(DWORD tag) {
  return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT;
}

// Whether the handle, opened on the entry itself, is a symbolic link or a
// junction.
bool handle_is_link(HANDLE h) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  return GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) &&
         (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && is_link_tag(tag.ReparseTag);
}

int stat_handle(HANDLE h, bool entry_itself, FileStat* st) {
  const DWORD type = GetFileType(h);
  if (type != FILE_TYPE_DISK) {
    *st = FileStat{};
    st->kind = type == FILE_TYPE_PIPE   ? FileStat::Kind::kFifo
               : type == FILE_TYPE_CHAR ? FileStat::Kind::kDevice
                                        : FileStat::Kind::kOther;
    return 0;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return fail();
  FILE_BASIC_INFO basic{};
  const bool have_basic = GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic);
  FileStat s;
  const bool dir = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (entry_itself && handle_is_link(h)) {
    s.kind = FileStat::Kind::kLink;
  } else {
    s.kind = dir ? FileStat::Kind::kDirectory : FileStat::Kind::kRegular;
  }
  const bool read_only = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  s.perms = dir ? 0777 : 0666;
  if (read_only) s.perms &= 0555;
  s.size = dir ? 0
               : static_cast<long long>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                        info.nFileSizeLow);
  s.dev = info.dwVolumeSerialNumber;
  s.ino = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  s.nlink = info.nNumberOfLinks;
  split_ticks(ticks_of(info.ftLastWriteTime), &s.mtime_s, &s.mtime_ns);
  const std::int64_t change =
      have_basic ? basic.ChangeTime.QuadPart : ticks_of(info.ftLastWriteTime);
  split_ticks(change, &s.ctime_s, &s.ctime_ns);
  *st = s;
  return 0;
}

// A handle for looking at an entry (a directory too); the entry itself
// rather than what a link names with entry_itself.
HANDLE open_for_stat(const char* path, bool entry_itself) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  if (entry_itself) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  const WidePath w(path);
  if (!w.ok()) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileW(w.get(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, flags,
                     nullptr);
}

int stat_path(const char* path, bool entry_itself, FileStat* st) {
  if (path[0] == '\0') return fail_with(ERROR_FILE_NOT_FOUND);
  HANDLE h = open_for_stat(path, entry_itself);
  if (h == INVALID_HANDLE_VALUE) return fail();
  const int rc = stat_handle(h, entry_itself, st);
  const int err = errno;
  CloseHandle(h);
  errno = err;
  return rc;
}

DWORD access_of(int flags) {
  const int access = flags & kOpenAccess;
  DWORD a = 0;
  if (access == kOpenRead || access == kOpenReadWrite) a |= GENERIC_READ;
  if (access == kOpenWrite || access == kOpenReadWrite) {
    // Appending may only add at the end, whatever the position says.
    a |= (flags & kOpenAppend) != 0 ? FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE
                                    : GENERIC_WRITE;
  }
  if ((flags & kOpenDirectory) != 0) a |= FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES;
  return a;
}

DWORD disposition_of(int flags) {
  if ((flags & kOpenCreate) == 0) return OPEN_EXISTING;
  if ((flags & kOpenExclusive) != 0) return CREATE_NEW;
  return OPEN_ALWAYS;  // a truncation keeps the file (its links) as O_TRUNC does
}

// Why a call on the name w failed, as POSIX would say it: a directory where
// a file was meant is EISDIR there.
int failed_at(const WidePath& w) {
  const DWORD e = GetLastError();
  if (e == ERROR_ACCESS_DENIED) {
    const DWORD attrs = GetFileAttributesW(w.get());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      errno = EISDIR;
      return -1;
    }
  }
  return fail_with(e);
}

int close_failing(HANDLE h, int err) {
  CloseHandle(h);
  errno = err;
  return -1;
}

int real_open(const char* path, int flags, unsigned mode) {
  if (path[0] == '\0') return fail_with(ERROR_FILE_NOT_FOUND);
  const WidePath w(path);
  if (!w.ok()) return fail_with(ERROR_FILENAME_EXCED_RANGE);
  DWORD attrs = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS;
  if ((flags & kOpenNoFollow) != 0) attrs |= FILE_FLAG_OPEN_REPARSE_POINT;
  if ((mode & 0200) == 0 && (flags & kOpenCreate) != 0) attrs |= FILE_ATTRIBUTE_READONLY;
  HANDLE h = CreateFileW(w.get(), access_of(flags), kShareAll, nullptr, disposition_of(flags),
                         attrs, nullptr);
  if (h == INVALID_HANDLE_VALUE) return failed_at(w);
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(h, &info);
  const bool dir = known && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if ((flags & kOpenNoFollow) != 0 && handle_is_link(h)) return close_failing(h, ELOOP);
  if ((flags & kOpenDirectory) != 0 && !dir) return close_failing(h, ENOTDIR);
  // Backup semantics open directories too; only a directory sync asks for one.
  if ((flags & kOpenDirectory) == 0 && dir) return close_failing(h, EISDIR);
  if ((flags & kOpenTruncate) != 0) {
    FILE_END_OF_FILE_INFO end{};
    if (!SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end)) {
      return close_failing(h, errno_of(GetLastError()));
    }
  }
  int crt = (flags & kOpenAccess) == kOpenRead ? _O_RDONLY : 0;
  if ((flags & kOpenAppend) != 0) crt |= _O_APPEND;
  return descriptor_for(h, crt);
}

// Transfers of more than this go in pieces (the calls take 32-bit counts).
constexpr std::size_t kMaxTransfer = 1u << 30;

long real_read(int fd, void* buf, std::size_t n) {
  DWORD got = 0;
  if (!ReadFile(handle_of(fd), buf, static_cast<DWORD>(n < kMaxTransfer ? n : kMaxTransfer), &got,
                nullptr)) {
    const DWORD e = GetLastError();
    if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF) return 0;
    return fail_with(e);
  }
  return static_cast<long>(got);
}

long real_write(int fd, const void* buf, std::size_t n) {
  DWORD done = 0;
  if (!WriteFile(handle_of(fd), buf, static_cast<DWORD>(n < kMaxTransfer ? n : kMaxTransfer), &done,
                 nullptr)) {
    return fail();
  }
  return static_cast<long>(done);
}

long long real_lseek(int fd, long long offset, int whence) {
  DWORD method = FILE_BEGIN;
  if (whence == SEEK_CUR) method = FILE_CURRENT;
  if (whence == SEEK_END) method = FILE_END;
  LARGE_INTEGER to{}, now{};
  to.QuadPart = offset;
  if (!SetFilePointerEx(handle_of(fd), to, &now, method)) return fail();
  return now.QuadPart;
}

int real_fsync(int fd) {
  HANDLE h = handle_of(fd);
  BY_HANDLE_FILE_INFORMATION info{};
  // A directory's entries are the file system's own journal on NTFS, and
  // the renames are written through (real_rename): nothing to force.
  if (GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return 0;
  }
  return FlushFileBuffers(h) ? 0 : fail();
}

int real_close(int fd) { return ::_close(fd) == 0 ? 0 : -1; }

int real_rename(const char* oldpath, const char* newpath) {
  // Replaces an existing file in one step, as rename(2) does, and returns
  // only once the change is on the disk.
  const WidePath from(oldpath), to(newpath);
  if (!from.ok() || !to.ok()) return fail_with(ERROR_FILENAME_EXCED_RANGE);
  if (MoveFileExW(from.get(), to.get(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return 0;
  }
  return failed_at(to);  // onto a directory: EISDIR, as rename(2) says
}

int real_link(const char* oldpath, const char* newpath) {
  const WidePath from(oldpath), to(newpath);
  if (!from.ok() || !to.ok()) return fail_with(ERROR_FILENAME_EXCED_RANGE);
  return CreateHardLinkW(to.get(), from.get(), nullptr) ? 0 : fail();
}

int real_unlink(const char* path) {
  if (path[0] == '\0') return fail_with(ERROR_FILE_NOT_FOUND);
  const WidePath w(path);
  if (!w.ok()) return fail_with(ERROR_FILENAME_EXCED_RANGE);
  return delete_name(w.get()) ? 0 : fail();
}

long real_pwrite(int fd, const void* buf, std::size_t n, long long offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(offset) >> 32);
  DWORD done = 0;
  if (!WriteFile(handle_of(fd), buf, static_cast<DWORD>(n < kMaxTransfer ? n : kMaxTransfer), &done,
                 &at)) {
    return fail();
  }
  return static_cast<long>(done);
}

int real_stat(const char* path, FileStat* st) { return stat_path(path, false, st); }
int real_lstat(const char* path, FileStat* st) { return stat_path(path, true, st); }
int real_fstat(int fd, FileStat* st) { return stat_handle(handle_of(fd), false, st); }

// The permission bits have one counterpart here: a file without any write
// bit is read-only.
int real_fchmod(int fd, unsigned mode) {
  HANDLE h = handle_of(fd);
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) return fail();
  const DWORD before = basic.FileAttributes;
  if ((mode & 0222) == 0) {
    basic.FileAttributes |= FILE_ATTRIBUTE_READONLY;
  } else {
    basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  }
  if (basic.FileAttributes == before) return 0;
  return SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic) ? 0 : fail();
}

struct DirStream {
  HANDLE find = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW data{};
  bool first_pending = false;
  std::string name;
};

void* real_opendir(const char* path, FileStat* st) {
  if (stat_path(path, false, st) != 0) return nullptr;
  if (!st->is_dir()) {
    errno = ENOTDIR;
    return nullptr;
  }
  const WidePath dir(path);
  std::wstring pattern = dir.get();
  if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  auto* d = new DirStream;
  d->find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &d->data, FindExSearchNameMatch,
                             nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (d->find == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    if (e != ERROR_FILE_NOT_FOUND && e != ERROR_NO_MORE_FILES) {
      delete d;
      fail_with(e);
      return nullptr;
    }
  } else {
    d->first_pending = true;
  }
  return d;
}

const char* real_readdir(void* dir) {
  auto* d = static_cast<DirStream*>(dir);
  errno = 0;
  if (d->find == INVALID_HANDLE_VALUE) return nullptr;
  if (d->first_pending) {
    d->first_pending = false;
  } else if (!FindNextFileW(d->find, &d->data)) {
    const DWORD e = GetLastError();
    if (e != ERROR_NO_MORE_FILES) fail_with(e);
    return nullptr;
  }
  d->name = narrow_name(d->data.cFileName);
  return d->name.c_str();
}

int real_closedir(void* dir) {
  auto* d = static_cast<DirStream*>(dir);
  if (d->find != INVALID_HANDLE_VALUE) FindClose(d->find);
  delete d;
  return 0;
}

// The final name of the file, links followed, with its drive: "C:\...".
char* real_realpath(const char* path) {
  HANDLE h = open_for_stat(path, false);
  if (h == INVALID_HANDLE_VALUE) {
    fail();
    return nullptr;
  }
  wchar_t buf[32768];
  const DWORD n = GetFinalPathNameByHandleW(h, buf, sizeof buf / sizeof buf[0], VOLUME_NAME_DOS);
  const DWORD e = GetLastError();
  CloseHandle(h);
  if (n == 0 || n >= sizeof buf / sizeof buf[0]) {
    fail_with(n == 0 ? e : ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  std::string name;
  if (std::wcsncmp(buf, L"\\\\?\\UNC\\", 8) == 0) {
    name = "\\\\" + narrow_name(buf + 8);  // \\?\UNC\server\share: \\server\share
  } else {
    name = narrow_name(std::wcsncmp(buf, L"\\\\?\\", 4) == 0 ? buf + 4 : buf);
  }
  char* out = static_cast<char*>(std::malloc(name.size() + 1));
  if (out == nullptr) {
    errno = ENOMEM;
    return nullptr;
  }
  std::memcpy(out, name.c_str(), name.size() + 1);
  return out;
}

void real_writeback(int, long long, long long) {}

int real_open_unnamed() {
  wchar_t dir[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  if (GetTempPathW(MAX_PATH + 1, dir) == 0 || GetTempFileNameW(dir, L"mcd", 0, name) == 0) {
    return fail();
  }
  // Gone with its last handle: the name in the temporary folder is the
  // system's, never a name in the host's directory.
  HANDLE h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    DeleteFileW(name);
    return fail_with(e);
  }
  return descriptor_for(h, 0);
}

// The directory's entries through its handle, as DirRecords: a piece read
// into a buffer of the same size (wide names in records longer than ours)
// always fits buf once converted.
long real_getdents(int fd, void* buf, std::size_t n) {
  HANDLE h = handle_of(fd);
  alignas(8) unsigned char raw[8192];
  const std::size_t want = n < sizeof raw ? n : sizeof raw;
  if (!GetFileInformationByHandleEx(h, FileIdBothDirectoryInfo, raw, static_cast<DWORD>(want))) {
    const DWORD e = GetLastError();
    if (e == ERROR_NO_MORE_FILES) return 0;
    return fail_with(e);
  }
  char* out = static_cast<char*>(buf);
  std::size_t used = 0;
  for (std::size_t at = 0;;) {
    const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(raw + at);
    const std::size_t chars = info->FileNameLength / sizeof(wchar_t);
    const std::size_t len = (offsetof(DirRecord, name) + chars + 2) & ~std::size_t{1};
    if (used + len <= n) {
      auto* rec = reinterpret_cast<DirRecord*>(out + used);
      rec->reclen = static_cast<unsigned short>(len);
      for (std::size_t i = 0; i < chars; ++i) {
        const int b = cp437_name_byte(static_cast<char16_t>(info->FileName[i]));
        rec->name[i] = b < 0 ? '?' : static_cast<char>(b);
      }
      rec->name[chars] = '\0';
      used += len;
    }
    if (info->NextEntryOffset == 0) break;
    at += info->NextEntryOffset;
  }
  return static_cast<long>(used);
}

// Files have no owner to keep here, and links are not read for their target.
int real_fchown(int, unsigned, unsigned) { return 0; }
long real_readlink(const char*, char*, std::size_t) {
  errno = EINVAL;
  return -1;
}
unsigned real_run_user() { return 0; }
unsigned real_run_group() { return 0; }

constexpr FileOps kRealOps = {
    real_open,     real_read,     real_write,    real_lseek,     real_fsync,
    real_close,    real_rename,   real_link,     real_unlink,    real_pwrite,
    real_stat,     real_lstat,    real_fstat,    real_fchmod,    real_opendir,
    real_readdir,  real_closedir, real_realpath, real_writeback, real_open_unnamed,
    real_getdents, real_fchown,   real_readlink, real_run_user,  real_run_group};

// The standard streams carry bytes as on POSIX, from the first line a program
// writes (usage texts come before any start-up): LF stays LF, Ctrl-Z is no
// end of input. This unit is part of every program that touches a file.
const bool kBinaryStreams = [] {
  ::_setmode(0, _O_BINARY);
  ::_setmode(1, _O_BINARY);
  ::_setmode(2, _O_BINARY);
  return true;
}();

}  // namespace

const FileOps& real_file_ops() { return kRealOps; }

}  // namespace platform
