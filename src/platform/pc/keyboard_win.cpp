// Standard input on Windows: the console's key events, or the bytes of a
// pipe or file.
#include <windows.h>

#include <cstdint>

#include "platform/dos/codepage.h"
#include "platform/pc/keyboard.h"

namespace platform {

namespace {

constexpr int kNothing = -1;
constexpr int kEnded = -2;

// Milliseconds left of timeout_ms since start; INFINITE for -1.
DWORD left_of(int timeout_ms, ULONGLONG start) {
  if (timeout_ms < 0) return INFINITE;
  const ULONGLONG spent = GetTickCount64() - start;
  return spent >= static_cast<ULONGLONG>(timeout_ms) ? 0 : static_cast<DWORD>(timeout_ms - spent);
}

// The byte a key press types: its character in code page 437; keys that
// type none (the arrows, Shift) are passed over.
int console_byte(HANDLE in, int timeout_ms) {
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    const DWORD wait = WaitForSingleObject(in, left_of(timeout_ms, start));
    if (wait == WAIT_TIMEOUT) return kNothing;
    if (wait != WAIT_OBJECT_0) return kEnded;
    INPUT_RECORD rec{};
    DWORD n = 0;
    if (!ReadConsoleInputW(in, &rec, 1, &n)) return kEnded;
    if (n == 1 && rec.EventType == KEY_EVENT && rec.Event.KeyEvent.bKeyDown) {
      const int b = cp437_name_byte(static_cast<char16_t>(rec.Event.KeyEvent.uChar.UnicodeChar));
      if (b > 0) return b;
    }
    if (left_of(timeout_ms, start) == 0) return kNothing;
  }
}

// A pipe says how much waits in it; the wait polls, as the pipe gives no
// event to wait on.
int pipe_byte(HANDLE in, int timeout_ms) {
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    DWORD avail = 0;
    if (!PeekNamedPipe(in, nullptr, 0, nullptr, &avail, nullptr)) return kEnded;
    if (avail > 0) break;
    const DWORD left = left_of(timeout_ms, start);
    if (left == 0) return kNothing;
    Sleep(left < 10 ? left : 10);
  }
  unsigned char b = 0;
  DWORD got = 0;
  return ReadFile(in, &b, 1, &got, nullptr) && got == 1 ? b : kEnded;
}

}  // namespace

int read_input_byte(int timeout_ms, bool* from_terminal) {
  *from_terminal = false;
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (in == nullptr || in == INVALID_HANDLE_VALUE) return kEnded;
  DWORD mode = 0;
  if (GetConsoleMode(in, &mode)) {
    *from_terminal = true;
    return console_byte(in, timeout_ms);
  }
  if (GetFileType(in) == FILE_TYPE_PIPE) return pipe_byte(in, timeout_ms);
  // A file (or NUL) is always ready.
  unsigned char b = 0;
  DWORD got = 0;
  return ReadFile(in, &b, 1, &got, nullptr) && got == 1 ? b : kEnded;
}

}  // namespace platform
