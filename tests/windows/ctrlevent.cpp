// ctrlevent: the Windows end-to-end tests' stand-in for a user at the
// console. It runs a program of the build (a sibling of this one) on a
// console of its own and, once a file matching a pattern shows in the working
// directory, holds the program's main thread still, hands it a console
// control event, and lets it go on: as the POSIX tests stop a run, signal it
// and continue it.
//
//   ctrlevent EVENT PATTERN PROGRAM [ARG]...
//
// EVENT is one of:
//   c      Ctrl-C, through the console (GenerateConsoleCtrlEvent to its
//          processes; this one ignores it);
//   break  Ctrl-Break, close: the system's own control routine started in
//   close  the program, as the console does for every event. Wine 8 delivers
//          only Ctrl-C through the console, so these go this way there.
//
// Prints "ended 0x%08X", the program's exit status, and exits with 0 when
// the event came in time; with 3 when the program ended (or the file was
// gone) before that, so that the caller can try a larger input; with 4 when
// its end hung under Wine (see wait_for_end), to be tried again; with 1 on
// any other failure (the program is then ended).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

constexpr DWORD kTimeoutMs = 60000;

int failed(const char* what) {
  std::fprintf(stderr, "ctrlevent: %s (error %lu)\n", what, GetLastError());
  return 1;
}

// One argument as the C runtime splits a command line: quoted, with the
// backslashes before a quote doubled.
void append_quoted(std::wstring* line, const wchar_t* arg) {
  line->push_back(L'"');
  std::size_t slashes = 0;
  for (const wchar_t* p = arg; *p != L'\0'; ++p) {
    if (*p == L'\\') {
      ++slashes;
      continue;
    }
    line->append(*p == L'"' ? 2 * slashes + 1 : slashes, L'\\');
    slashes = 0;
    line->push_back(*p);
  }
  line->append(2 * slashes, L'\\');
  line->push_back(L'"');
}

// PROGRAM.exe in this program's own folder.
std::wstring sibling(const wchar_t* program) {
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, n);
  path.erase(path.find_last_of(L"\\/") + 1);
  return path + program + L".exe";
}

bool present(const wchar_t* pattern) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(pattern, &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return true;
}

// Waits for the pattern to show while the program runs; false when it ended
// first or the time is up.
bool wait_for(const wchar_t* pattern, HANDLE process) {
  const ULONGLONG deadline = GetTickCount64() + kTimeoutMs;
  while (!present(pattern)) {
    if (WaitForSingleObject(process, 1) != WAIT_TIMEOUT) return false;
    if (GetTickCount64() > deadline) return false;
  }
  return true;
}

// The event through the console or through the control routine that the
// console starts in each of its processes (kernelbase's, at the same address
// in every process).
bool deliver(const wchar_t* event, HANDLE process) {
  if (std::wcscmp(event, L"c") == 0) return GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  const DWORD code = std::wcscmp(event, L"break") == 0 ? CTRL_BREAK_EVENT : CTRL_CLOSE_EVENT;
  const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine")));
  if (routine == nullptr) return false;
  HANDLE thread =
      CreateRemoteThread(process, nullptr, 0, routine,
                         reinterpret_cast<void*>(static_cast<ULONG_PTR>(code)), 0, nullptr);
  if (thread == nullptr) return false;
  CloseHandle(thread);
  return true;
}

// Waits for the program to end; false when it does not in time. Under Wine a
// process that ends itself from a second thread (as a console handler does)
// can hang half-way, its main thread gone and the ending thread stuck inside
// Wine; the system ends such a process at once. It is ended from here, and
// the run tells nothing (the status is this program's, not the run's).
bool wait_for_end(const PROCESS_INFORMATION& pi, bool* stuck) {
  constexpr ULONGLONG kStuckMs = 10000;
  const ULONGLONG deadline = GetTickCount64() + kTimeoutMs;
  ULONGLONG main_gone = 0;
  while (WaitForSingleObject(pi.hProcess, 100) == WAIT_TIMEOUT) {
    const ULONGLONG now = GetTickCount64();
    if (main_gone == 0 && WaitForSingleObject(pi.hThread, 0) == WAIT_OBJECT_0) main_gone = now;
    if (main_gone != 0 && now - main_gone > kStuckMs) {
      std::fprintf(stderr, "ctrlevent: the program's main thread has ended, the program not\n");
      TerminateProcess(pi.hProcess, 1);
      *stuck = true;
      return WaitForSingleObject(pi.hProcess, kTimeoutMs) == WAIT_OBJECT_0;
    }
    if (now > deadline) return false;
  }
  return true;
}

// A console of our own: an event given to it reaches only the program. Wine
// on a loaded machine now and then fails to start one; it is tried again.
bool own_console() {
  FreeConsole();
  for (int tries = 0; tries < 5; ++tries) {
    if (AllocConsole()) return true;
    Sleep(1000);
  }
  return false;
}

// The standard handles the program gets: this one's, whatever console it has.
void pass_std_handles(STARTUPINFOW* si) {
  si->dwFlags |= STARTF_USESTDHANDLES;
  HANDLE* slots[] = {&si->hStdInput, &si->hStdOutput, &si->hStdError};
  const DWORD ids[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (int i = 0; i < 3; ++i) {
    *slots[i] = GetStdHandle(ids[i]);
    SetHandleInformation(*slots[i], HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
}

int run(int argc, wchar_t** argv) {
  const wchar_t* event = argv[1];
  const wchar_t* pattern = argv[2];
  if (std::wcscmp(event, L"c") != 0 && std::wcscmp(event, L"break") != 0 &&
      std::wcscmp(event, L"close") != 0) {
    std::fprintf(stderr, "ctrlevent: no event '%ls'\n", event);
    return 1;
  }
  std::wstring line;
  append_quoted(&line, argv[3]);
  for (int i = 4; i < argc; ++i) {
    line.push_back(L' ');
    append_quoted(&line, argv[i]);
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  pass_std_handles(&si);
  if (!own_console()) return failed("cannot make a console");
  PROCESS_INFORMATION pi{};
  const std::wstring exe = sibling(argv[3]);
  if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                      &pi)) {
    return failed("cannot start the program");
  }
  // Only now: a child takes this over at its start.
  SetConsoleCtrlHandler(nullptr, TRUE);
  int rc = 3;
  if (wait_for(pattern, pi.hProcess)) {
    SuspendThread(pi.hThread);
    if (present(pattern)) {
      rc = deliver(event, pi.hProcess) ? 0 : failed("cannot deliver the event");
    }
    ResumeThread(pi.hThread);
  }
  bool stuck = false;
  if (!wait_for_end(pi, &stuck)) {
    TerminateProcess(pi.hProcess, 1);
    std::fprintf(stderr, "ctrlevent: the program did not end\n");
    return 1;
  }
  DWORD status = 0;
  GetExitCodeProcess(pi.hProcess, &status);
  std::printf("ended 0x%08lX\n", status);
  return stuck ? 4 : rc;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  ::_setmode(1, _O_BINARY);  // LF stays LF, as the tests compare it
  if (argc < 4) {
    std::fprintf(stderr, "usage: ctrlevent c|break|close PATTERN PROGRAM [ARG]...\n");
    return 1;
  }
  return run(argc, argv);
}
