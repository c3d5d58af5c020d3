// What every ending of the program cleans up before the process goes: the
// files this run created that it would remove itself had it gone on (the
// rewrite's temporary file, and the junk link of its swap), and the terminal.
//
// An ending is the exit path (a fatal error, a completed run) or an ending
// from outside: on POSIX the signals SIGINT, SIGTERM, SIGHUP and SIGQUIT, on
// Windows the console's Ctrl-C, Ctrl-Break and close events. Their handlers
// remove the scratch files, give the terminal back through the hook its owner
// set, and let the program end as it would have. A signal that was ignored
// when the program began (nohup, a background job) stays ignored. Only the
// files noted here are ever removed: other programs of the host use the same
// temporary names.
#pragma once

#include "platform/dos/dosfile.h"

namespace platform {

// Installs the end signal handlers; later calls do nothing.
void install_end_signals();

// Creates path as dos_fcreate_excl does and makes it the scratch file (the
// rewrite's temporary file), noted the moment it exists, so that no ending
// (an end signal, a fatal error, running out of memory) can leave it.
DosFile* dos_fcreate_scratch(const char* path, const char* model);
// Links as dos_link does and makes the new name the junk file of the swap,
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
// Removes the scratch files, if there are any. Safe in a signal handler.
void remove_scratch_file();

// The function that gives the terminal back when an end signal comes
// (nullptr for none). It runs inside the signal handler, so it must be safe
// there.
void set_end_signal_hook(void (*hook)());

// For tests: forgets the scratch files (they are not removed) and the hook.
void reset_cleanup();

// The system's part, for cleanup.cpp (cleanup_posix.cpp, cleanup_win.cpp):
// install_end_signals above, and these.
//
// Holds the endings from outside off until release_endings (not nested): an
// ending that comes meanwhile waits.
void hold_endings();
void release_endings();
// Removes the file at a system path straight through the system (not the
// seam); safe where an ending from outside runs.
void remove_at_ending(const char* real);
// What an ending from outside does before the program goes: removes the
// scratch files and runs the hook. Called by the backend's handler.
void end_from_outside();

}  // namespace platform
