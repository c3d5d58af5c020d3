// Names for the Windows API: a path's bytes are characters of code page 437
// (codepage.h), '/' a separator like '\\'; names the system gives back come
// the other way, a character the code page lacks as '?' (which no DOS name
// holds, so such a name is never reported or matched). For the Windows
// backend's units only.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// As wide_path into fixed storage (no heap); false when it does not fit.
bool wide_path_into(const char* path, wchar_t* out, std::size_t cap);

// A path in wide characters on the stack: the endings (out of memory too)
// open the crash log through it. A path too long for it is refused.
class WidePath {
 public:
  explicit WidePath(const char* path) : ok_(wide_path_into(path, buf_, kCap)) {
    if (!ok_) buf_[0] = L'\0';
  }
  bool ok() const { return ok_; }
  const wchar_t* get() const { return buf_; }

 private:
  static constexpr std::size_t kCap = 4096;
  wchar_t buf_[kCap];
  bool ok_;
};
std::string narrow_name(const wchar_t* name);

// The errno value that POSIX would give for a system error code
// (GetLastError()).
int errno_of(unsigned long system_error);

// Removes the name at once, as POSIX does, even while the file is open
// (where the system can; otherwise it goes when its last handle is closed).
// False with the system's error when it cannot be removed.
bool delete_name(const wchar_t* name);

}  // namespace platform
