// The run lock on Windows: a directory cannot be locked with LockFileEx, so
// the lock is one byte of a hidden file of its own beside the host's files,
// kLockFile, which the directory search never reports. Every run opens it
// deleting on close: it goes with the last run that has it open, a killed
// one too (the system closes a dead process's handles), and no run leaves it
// behind (the directory's times move, though: an entry is made and removed).
// The name is relative, so runs that spell the directory differently (case,
// ".\", a relative or absolute path) meet at the same file.
//
// A run that closes it while others still have it open leaves it marked for
// removal: until the last of them has closed it, it cannot be opened (it is
// "delete pending"), and a run that meets it so waits as it would for the
// lock. So no second file of that name is made while any run still holds the
// first. (Wine lets such a file be opened again: the same file.)
#include <direct.h>
#include <windows.h>
#include <winternl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/dos/runlock.h"
#include "platform/dos/widepath.h"

extern "C" NTSTATUS NTAPI RtlGetLastNtStatus();

namespace platform {

namespace {

constexpr const char* kLockFile = ".modcat-lock";
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// A lock that is not free is asked for again this often: LockFileEx cannot
// wait with a time limit.
constexpr DWORD kTickMs = 100;
constexpr ULONGLONG kAnnounceAfterMs = 1000;
// Opening a file whose removal waits for its last handle.
constexpr NTSTATUS kDeletePending = static_cast<NTSTATUS>(0xC0000056L);

struct RunLockModule {
  HANDLE file = INVALID_HANDLE_VALUE;
};

RunLockModule g;

// How a step went: done, to be tried again (another run holds the lock), or
// failed for good.
enum class Try { kDone, kBusy, kFailed };

Try refuse(std::string* reason) {
  *reason = std::string("'") + kLockFile + "' is not modcat's lock file";
  return Try::kFailed;
}

Try fail_with(DWORD error, std::string* reason) {
  *reason = std::strerror(errno_of(error));
  return Try::kFailed;
}

// Why the lock file did not open, at once after the call: kBusy while it
// waits for the last run that had it open to close it.
Try open_failed(std::string* reason) {
  const DWORD e = GetLastError();
  if (e == ERROR_ACCESS_DENIED && RtlGetLastNtStatus() == kDeletePending) return Try::kBusy;
  return fail_with(e, reason);
}

// Read and write access: a lock for writing needs a file open for writing
// where the system maps it onto a POSIX record lock (Wine). Never through a
// link planted under the name.
HANDLE open_lock_name(DWORD disposition, DWORD flags) {
  const WidePath name(kLockFile);
  return CreateFileW(name.get(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, disposition,
                     FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT | flags, nullptr);
}

// Whether the open file is one a run made: an empty plain file of one name.
// Another of that name is not the lock's and is left alone.
bool lock_file_as_made(HANDLE h, BY_HANDLE_FILE_INFORMATION* info) {
  return GetFileInformationByHandle(h, info) &&
         (info->dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
             0 &&
         info->nFileSizeHigh == 0 && info->nFileSizeLow == 0 && info->nNumberOfLinks <= 1;
}

// Opens the lock file, made where it is missing: first as it is, to look at
// it, and only then, once it is known to be the lock's, deleting on close.
Try open_lock_file(HANDLE* out, std::string* reason) {
  HANDLE look = open_lock_name(OPEN_ALWAYS, 0);
  if (look == INVALID_HANDLE_VALUE) return open_failed(reason);
  BY_HANDLE_FILE_INFORMATION seen{};
  if (!lock_file_as_made(look, &seen)) {
    CloseHandle(look);
    return refuse(reason);
  }
  HANDLE h = open_lock_name(OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE);
  const Try failed = h == INVALID_HANDLE_VALUE ? open_failed(reason) : Try::kDone;
  CloseHandle(look);
  if (failed != Try::kDone) return failed;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!lock_file_as_made(h, &info) || info.nFileIndexHigh != seen.nFileIndexHigh ||
      info.nFileIndexLow != seen.nFileIndexLow) {
    CloseHandle(h);  // another file put under the name in between
    return refuse(reason);
  }
  *out = h;
  return Try::kDone;
}

Try lock_byte(HANDLE h, RunLockKind kind, std::string* reason) {
  DWORD flags = LOCKFILE_FAIL_IMMEDIATELY;
  if (kind == RunLockKind::kExclusive) flags |= LOCKFILE_EXCLUSIVE_LOCK;
  OVERLAPPED at{};  // byte 0
  if (LockFileEx(h, flags, 0, 1, 0, &at)) return Try::kDone;
  const DWORD e = GetLastError();
  if (e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING) return Try::kBusy;
  return fail_with(e, reason);
}

// One attempt: the file opened (kept in *h for the next attempt) and the
// byte locked.
Try try_lock(HANDLE* h, RunLockKind kind, std::string* reason) {
  if (*h == INVALID_HANDLE_VALUE) {
    const Try opened = open_lock_file(h, reason);
    if (opened != Try::kDone) return opened;
  }
  return lock_byte(*h, kind, reason);
}

}  // namespace

RunLockResult lock_run(RunLockKind kind, unsigned wait_seconds, void (*waiting)(const char* dir),
                       std::string* reason) {
  unlock_run();
  const ULONGLONG start = GetTickCount64();
  const ULONGLONG limit = static_cast<ULONGLONG>(wait_seconds) * 1000;
  bool announced = false;
  HANDLE h = INVALID_HANDLE_VALUE;
  for (;;) {
    const Try got = try_lock(&h, kind, reason);
    if (got == Try::kDone) {
      g.file = h;
      return RunLockResult::kHeld;
    }
    if (got == Try::kFailed) {
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
      return RunLockResult::kNoLocks;
    }
    const ULONGLONG waited = GetTickCount64() - start;
    if (waited >= limit) {
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
      return RunLockResult::kTimedOut;
    }
    // A wait of a second or less ends before it is worth a line.
    if (!announced && waited >= kAnnounceAfterMs && limit > kAnnounceAfterMs) {
      announced = true;
      if (waiting != nullptr) waiting(current_directory().c_str());
    }
    Sleep(kTickMs);
  }
}

std::string current_directory() {
  char* dir = ::_getcwd(nullptr, 0);
  if (dir == nullptr) return ".";
  std::string out = dir;
  std::free(dir);
  return out;
}

void unlock_run() {
  if (g.file == INVALID_HANDLE_VALUE) return;
  CloseHandle(g.file);  // lets the lock go, and the file with the last handle
  g.file = INVALID_HANDLE_VALUE;
}

}  // namespace platform
