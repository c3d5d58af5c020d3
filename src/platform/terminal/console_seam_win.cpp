/*
 * Supplies the table of real console calls: small adapters fit some system calls to the signatures
 * of ConsoleOps, and the others go in directly. Callers work through the changeable copy g, while
 * kRealOps stays constant, so that a reset is one assignment.
 */
#include <io.h>

#include "platform/terminal/console_seam.h"

namespace platform {

namespace {

HANDLE handle_of(int fd) {
  // The C runtime still owns this handle, so it must not go to close_input.
  const intptr_t h = ::_get_osfhandle(fd);
  return h == -1 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(h);
}

HANDLE open_input() {
  // Write access is there for flush_input, which needs it even on an input handle.
  return CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

void close_input(HANDLE input) { CloseHandle(input); }

BOOL write_console(HANDLE output, const wchar_t* text, DWORD len, DWORD* written) {
  return WriteConsoleW(output, text, len, written, nullptr);
}

BOOL write_file(HANDLE file, const void* bytes, DWORD len, DWORD* written) {
  return WriteFile(file, bytes, len, written, nullptr);
}

DWORD wait_input(HANDLE input, DWORD ms) { return WaitForSingleObject(input, ms); }

// Wine's system library says what it is by an entry of its own.
bool garbles_sequences() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Made at load time (the system's entries are imported), before g below.
const ConsoleOps kRealOps = {
    handle_of,
    open_input,
    close_input,
    GetConsoleMode,
    SetConsoleMode,
    GetConsoleScreenBufferInfo,
    write_console,
    write_file,
    wait_input,
    ReadConsoleInputW,
    FlushConsoleInputBuffer,
    garbles_sequences,
};

// A copy, so replacing an entry here leaves kRealOps as it was.
ConsoleOps g = kRealOps;

}  // namespace

ConsoleOps& console_ops() { return g; }

const ConsoleOps& real_console_ops() { return kRealOps; }

void reset_console_ops() { g = kRealOps; }

}  // namespace platform
