// The endings from outside on Windows: the console's Ctrl-C, Ctrl-Break and
// close events. The system runs the handler on a thread of its own while the
// program goes on, so the hand-over is a lock rather than a signal mask:
// hold_endings takes it, and so does the handler, for good, before it
// removes the scratch files. It thus never sees a file made but not yet
// noted, once it has removed them the run makes no new one, and an exit of
// the main thread meanwhile waits for it (the exit path removes them under
// the lock too) rather than ending it half-way. One that comes once the exit
// has removed them leaves the process to the exit.
#include <aclapi.h>
#include <io.h>
#include <windows.h>

#include "platform/dos/cleanup.h"
#include "platform/dos/fileseam.h"
#include "platform/dos/widepath.h"

namespace platform {

namespace {

// The exit status a console program gets when Ctrl-C ends it.
constexpr UINT kControlCExit = 0xC000013A;

struct EndEventsModule {
  bool installed = false;
  // Set by the handler once it holds the lock, which it then keeps.
  bool ending = false;
  // Set by the exit path once it has removed the scratch files.
  bool exiting = false;
  SRWLOCK lock = SRWLOCK_INIT;
};

EndEventsModule g;

// Who the run is, and who else may write what is the run's own.
struct RunSids {
  alignas(TOKEN_USER) unsigned char user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE] = {};
  alignas(TOKEN_OWNER) unsigned char owner[sizeof(TOKEN_OWNER) + SECURITY_MAX_SID_SIZE] = {};
  alignas(SID) unsigned char system[SECURITY_MAX_SID_SIZE] = {};
  alignas(SID) unsigned char admins[SECURITY_MAX_SID_SIZE] = {};
  bool ok = false;

  RunSids() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    DWORD len = 0, sys_len = sizeof system, admins_len = sizeof admins;
    ok = GetTokenInformation(token, TokenUser, user, sizeof user, &len) &&
         GetTokenInformation(token, TokenOwner, owner, sizeof owner, &len) &&
         CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &sys_len) &&
         CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &admins_len);
    CloseHandle(token);
  }
  bool is_owner(PSID sid) {
    return sid != nullptr && (EqualSid(sid, reinterpret_cast<TOKEN_USER*>(user)->User.Sid) ||
                              EqualSid(sid, reinterpret_cast<TOKEN_OWNER*>(owner)->Owner));
  }
  bool may_write(PSID sid) {
    return is_owner(sid) || EqualSid(sid, system) || EqualSid(sid, admins);
  }
};

// Whether the access list grants a right to change the file's bytes or its
// access to no one outside those.
bool none_else_may_write(PACL dacl, RunSids& sids) {
  if (dacl == nullptr) return false;  // no list: everyone may
  constexpr DWORD kWriting = FILE_WRITE_DATA | FILE_APPEND_DATA | WRITE_DAC | WRITE_OWNER |
                             GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) return false;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    if ((allowed->Header.AceFlags & INHERIT_ONLY_ACE) != 0) continue;  // for files made inside
    if ((allowed->Mask & kWriting) == 0) continue;
    if (!sids.may_write(&allowed->SidStart)) return false;
  }
  return true;
}

BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  AcquireSRWLockExclusive(&g.lock);
  if (g.exiting) {
    // The files are gone and the exit ends the process: this thread only
    // steps aside (the lock is the exit's to take again).
    ReleaseSRWLockExclusive(&g.lock);
    return TRUE;
  }
  g.ending = true;
  end_from_outside();
  // As the system's own handler ends the program, without running the
  // program's exit code on this thread while the main one is half-way.
  TerminateProcess(GetCurrentProcess(), kControlCExit);
  return TRUE;
}

}  // namespace

void install_end_signals() {
  if (g.installed) return;
  g.installed = true;
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

void hold_endings() { AcquireSRWLockExclusive(&g.lock); }

void release_endings() { ReleaseSRWLockExclusive(&g.lock); }

void leave_endings_to_exit() { g.exiting = true; }

void remove_at_ending(const char* real, int open_fd) {
  // Not on the handler's thread: the main thread goes on meanwhile and may be
  // writing through the descriptor, which closed would fail that write into
  // an ending of its own (a crash log for a write that did not fail, and an
  // exit that ends the handler half-way) or give its number to the next file
  // opened. The name goes all the same: at once where the system removes the
  // name of an open file, otherwise with the file's last handle, which the
  // handler's end of the process closes.
  if (open_fd >= 0 && !g.ending) ::_close(open_fd);
  // No allocation: the heap may be what the main thread was busy with.
  const WidePath name(real);
  if (name.ok()) delete_name(name.get());
}

// The volume and file index of the seam's FileStat. On NTFS the index holds
// a sequence number, so a file made later under a removed one's name never
// has its index; the creation time is no birth time (NTFS may give a new
// file the creation time of one just removed under its name, and Wine
// reports the last change there), so there is none.
bool file_stamp(int fd, const char* real, FileStamp* stamp) {
  FileStat st;
  const int rc = fd >= 0 ? file_ops().fstat(fd, &st) : file_ops().lstat(real, &st);
  if (rc != 0) return false;
  stamp->dev = st.dev;
  stamp->ino = st.ino;
  stamp->born_s = stamp->born_ns = 0;
  return true;
}

// Owned by the user (or by the owner the user's new files get, the
// administrators for an elevated run), and its access list lets no one but
// the owner, the system and the administrators write it.
bool file_is_mine(int fd) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetSecurityInfo(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), SE_FILE_OBJECT,
                      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                      &dacl, nullptr, &sd) != ERROR_SUCCESS) {
    return false;
  }
  RunSids sids;
  const bool mine = sids.ok && sids.is_owner(owner) && none_else_may_write(dacl, sids);
  LocalFree(sd);
  return mine;
}

}  // namespace platform
