// The console calls under the terminal on Windows, reachable through one
// table so that tests can put a console of their own in place of the real
// one. Production code never changes the table. For the Windows backend's
// units only.
#pragma once

#include <windows.h>

namespace platform {

struct ConsoleOps {
  // The system handle of a C runtime descriptor (INVALID_HANDLE_VALUE for
  // none).
  HANDLE (*handle_of)(int fd);
  // The console's input buffer itself (CONIN$), for keys when standard input
  // is redirected; INVALID_HANDLE_VALUE where there is no console.
  HANDLE (*open_input)();
  void (*close_input)(HANDLE input);
  BOOL (*get_mode)(HANDLE console, DWORD* mode);
  BOOL (*set_mode)(HANDLE console, DWORD mode);
  BOOL (*screen_info)(HANDLE output, CONSOLE_SCREEN_BUFFER_INFO* info);
  BOOL (*write_console)(HANDLE output, const wchar_t* text, DWORD len, DWORD* written);
  BOOL (*write_file)(HANDLE file, const void* bytes, DWORD len, DWORD* written);
  // Waits up to ms (INFINITE: for ever) for input: WAIT_OBJECT_0 when some
  // has come, WAIT_TIMEOUT, or WAIT_FAILED.
  DWORD (*wait_input)(HANDLE input, DWORD ms);
  BOOL (*read_input)(HANDLE input, INPUT_RECORD* records, DWORD len, DWORD* read);
  BOOL (*flush_input)(HANDLE input);
  // Whether the console loses text after a line feed among escape sequences:
  // Wine's (8.0) does, dropping the six characters that follow it.
  bool (*garbles_sequences)();
};

// The table in use; tests may replace entries and must call
// reset_console_ops().
ConsoleOps& console_ops();
const ConsoleOps& real_console_ops();
void reset_console_ops();

}  // namespace platform
