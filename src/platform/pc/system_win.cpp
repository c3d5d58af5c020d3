// Start-up, the pause and entering a directory on Windows.
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos/cleanup.h"
#include "platform/pc/display.h"
#include "platform/pc/system.h"

namespace platform {

namespace {

UINT console_output_cp = 0;  // the code page found, put back at exit

void restore_console_cp() {
  if (console_output_cp != 0) SetConsoleOutputCP(console_output_cp);
}

// The console's control events end the program without its exit code
// (cleanup_win.cpp); registered after that handler, this one runs first.
BOOL WINAPI restore_console_cp_on_event(DWORD) {
  restore_console_cp();
  return FALSE;
}

}  // namespace

// Windows has no signal for a closed pipe: the write fails by itself.
void ignore_closed_pipe() {}

void startup(bool plain_display) {
  // No dialog box for a drive without a disk: the call fails instead.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  // The plain text is UTF-8; a console shows it as such while the program
  // runs.
  DWORD mode = 0;
  if (GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) {
    console_output_cp = GetConsoleOutputCP();
    if (console_output_cp != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
      std::atexit(restore_console_cp);
    } else {
      console_output_cp = 0;
    }
  }
  install_end_signals();
  if (console_output_cp != 0) SetConsoleCtrlHandler(restore_console_cp_on_event, TRUE);
  display_init(plain_display);
}

void pause_ms(unsigned milliseconds) { Sleep(milliseconds); }

// The directory comes from the command line, in the system's code page.
bool enter_directory(const char* dir, std::string* reason) {
  if (::_chdir(dir) == 0) return true;
  *reason = std::strerror(errno);
  return false;
}

}  // namespace platform
