// What every ending of the program cleans up before the process goes: the
// files this run created that it would remove itself had it gone on (the
// rewrite's temporary file, the junk link of its swap, and any other scratch
// file a write protocol makes), and the terminal.
//
// An ending is the exit path (a fatal error, a completed run) or an ending
// from outside: on POSIX the signals SIGINT, SIGTERM, SIGHUP and SIGQUIT, on
// Windows the console's Ctrl-C, Ctrl-Break and close events. Their handlers
// remove the scratch files, give the terminal back through the hook its owner
// set, and let the program end as it would have. A signal that was ignored
// when the program began (nohup, a background job) stays ignored. Only the
// files noted here are ever removed: other programs of the host use the same
// temporary names.
//
// A run killed outright (SIGKILL, a crash) has no ending. For that, the run
// that holds the run lock (platform/dos/runlock.h) keeps a record of its
// scratch files in the host directory, written before each file is made,
// once it is, and after each is removed; the next such run removes the files
// that record names, as long as each is still the very file that was
// recorded. A file moved into place keeps its line until the record next
// changes: under its old name there is no longer that file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/dosfile.h"

namespace platform {

// Installs the end signal handlers; later calls do nothing.
void install_end_signals();

// Creates path as dos_fcreate_excl does and makes it a scratch file (the
// rewrite's temporary file), noted the moment it exists, so that no ending
// (an end signal, a fatal error, running out of memory) can leave it.
DosFile* dos_fcreate_scratch(const char* path, const char* model);
// Links as dos_link does and makes the new name a scratch file (the junk file
// of the swap),
// also removed by any ending (an end signal, a fatal error, running out of
// memory) until the run removes it itself.
int dos_link_scratch(const char* existing, const char* newpath);

// The system calls under dos_fcreate_scratch, dos_rename/dos_replace,
// dos_link_scratch and dos_remove (system paths, through the file seam), with
// the end signals held off: a scratch file made is noted before any ending can
// come, and one moved into place or removed is forgotten, so that no ending
// can remove a file of that name that is no longer ours. The call's result,
// errno as it left it.
int open_minding_scratch(const char* real, int flags, unsigned mode);
int rename_minding_scratch(const char* from, const char* to);
int link_minding_scratch(const char* from, const char* to);
int unlink_minding_scratch(const char* path);
// Unlinks path only while it is the scratch file (ENOENT otherwise): once an
// ending has removed it, the name may be another program's.
int unlink_if_scratch(const char* path);
// Removes a DOS path as dos_remove does, through unlink_if_scratch: the drop
// of a replacement that is not committed (dos_freplace). dos_errno() is kept.
void dos_remove_scratch(const char* path);
// The same for the system path the scratch file was made at.
void remove_scratch_at(const std::string& real);
// Closes a descriptor (through the seam); the scratch file open on it, if it
// is one, is then no longer open as far as an ending knows.
int close_minding_scratch(int fd);
// Removes the scratch files, if there are any, and this run's record of them:
// the exit path's part. With the endings from outside held off, so that one
// that has begun (on Windows on a thread of its own) is over before the exit
// goes on and ends the process under it; on Windows one that comes later
// leaves the process to the exit.
void remove_scratch_file();

// The record of scratch names, in the current directory (the host
// directory): a hidden file that the directory search never reports.
constexpr const char* kScratchRecord = ".modcat-scratch";

// For the run that holds the run lock exclusively, before it makes any
// scratch file: removes every file the record of an earlier, killed run names
// that is still the file that run made (the same file, not another of the same
// name), removes that record, and from now on keeps this run's own. Returns
// the names of the files removed. A record this program did not write (another
// owner's, writable by others, a link, not a plain file) is left alone, and
// then none is kept.
std::vector<std::string> take_over_scratch_record();

// The function that gives the terminal back when an end signal comes
// (nullptr for none). It runs inside the signal handler, so it must be safe
// there.
void set_end_signal_hook(void (*hook)());

// For tests: forgets the scratch files (they are not removed), the record
// (it stays as it is) and the hook.
void reset_cleanup();

// The system's part, for cleanup.cpp (cleanup_posix.cpp, cleanup_win.cpp):
// install_end_signals above, and these.
//
// Holds the endings from outside off until release_endings (not nested): an
// ending that comes meanwhile waits.
void hold_endings();
void release_endings();
// Called by remove_scratch_file with the endings held: the exit is under way
// and ends the process itself. On Windows an ending from outside then does
// nothing (two threads ending the process side by side can hang it there,
// under Wine at least); on POSIX it still ends the process at once.
void leave_endings_to_exit();
// Removes the file at a system path straight through the system (not the
// seam); safe where an ending from outside runs. open_fd is the descriptor
// the run still holds on it (or -1): where an open file may keep its name
// (Windows) the exit path closes it first, so that the name goes at once; an
// ending from outside leaves it to the run, which may be writing through it
// on another thread, and the name goes with the process.
void remove_at_ending(const char* real, int open_fd);
// What an ending from outside does before the program goes: removes the
// scratch files and runs the hook. Called by the backend's handler, with the
// endings held off.
void end_from_outside();
// What tells a file from another that later took its name and even its file
// number: the birth time, where the system keeps one (0 where not).
struct FileStamp {
  std::uint64_t dev = 0, ino = 0;
  std::int64_t born_s = 0, born_ns = 0;
};
// The stamp of the open file fd, or (fd < 0) of the entry at the system path
// (a link not followed); false when it cannot be looked at.
bool file_stamp(int fd, const char* real, FileStamp* stamp);
// Whether the open file belongs to the user this program runs as and no one
// else may write it.
bool file_is_mine(int fd);

}  // namespace platform
