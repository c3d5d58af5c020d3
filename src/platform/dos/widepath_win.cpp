#include <windows.h>

#include <cstdint>

#include "platform/dos/codepage.h"
#include "platform/dos/widepath.h"

namespace platform {

namespace {

wchar_t wide_char(char c) {
  const auto b = static_cast<std::uint8_t>(c);
  return b == '/' ? L'\\' : static_cast<wchar_t>(cp437_name_char(b));
}

// The POSIX-style delete of Windows 10 1607 and later (the runtime's headers
// declare it only for a newer target than the one built for).
constexpr auto kDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionPosix = 0x2;
struct DispositionEx {
  DWORD flags;
};

}  // namespace

bool wide_path_into(const char* path, wchar_t* out, std::size_t cap) {
  std::size_t n = 0;
  for (; path[n] != '\0'; ++n) {
    if (n + 1 >= cap) return false;
    out[n] = wide_char(path[n]);
  }
  out[n] = L'\0';
  return true;
}

std::string narrow_name(const wchar_t* name) {
  std::string s;
  for (const wchar_t* p = name; *p != L'\0'; ++p) {
    const int b = cp437_name_byte(static_cast<char16_t>(*p));
    s += b < 0 ? '?' : static_cast<char>(b);
  }
  return s;
}

bool delete_name(const wchar_t* name) {
  HANDLE h = CreateFileW(name, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DispositionEx now{kDispositionDelete | kDispositionPosix};
  bool done = SetFileInformationByHandle(h, kDispositionInfoEx, &now, sizeof now);
  if (!done) {
    // Older systems and file systems: the classic delete, pending while the
    // file is open.
    FILE_DISPOSITION_INFO later{};
    later.DeleteFile = TRUE;
    done = SetFileInformationByHandle(h, FileDispositionInfo, &later, sizeof later);
  }
  const DWORD err = GetLastError();
  CloseHandle(h);
  SetLastError(err);
  return done;
}

}  // namespace platform
