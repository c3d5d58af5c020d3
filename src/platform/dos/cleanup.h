// What every ending of the program cleans up before the process goes: the
// file this run created to be put in place later (the rewrite's temporary
// file), and the terminal.
//
// An ending is the exit path (a fatal error, a completed run) or one of the
// signals that end the program from outside: SIGINT, SIGTERM, SIGHUP and
// SIGQUIT. Their handlers remove the scratch file, give the terminal back
// through the hook its owner set, and let the signal end the program as it
// would have. A signal that was ignored when the program began (nohup, a
// background job) stays ignored. Only the file named here is ever removed:
// other programs of the host use the same temporary names.
#pragma once

#include "platform/dos/dosfile.h"

namespace platform {

// Installs the end signal handlers; later calls do nothing.
void install_end_signals();

// Creates path as dos_fcreate_excl does and makes it the scratch file, with
// the end signals held off in between, so that no moment passes in which the
// file exists and an ending would leave it.
DosFile* dos_fcreate_scratch(const char* path, const char* model);
// Makes dos_path (an existing file this run has just created) the scratch
// file. 0 when its name does not resolve or is too long to keep.
int set_scratch_file(const char* dos_path);
// Forgets the scratch file without removing it (it was put in place).
void clear_scratch_file();
// Renames (system paths) through the file seam with the end signals held off,
// and forgets the scratch file when it was the one moved into place, so that
// no signal can remove a file of that name that is no longer ours. The
// rename's result, errno as it left it.
int rename_minding_scratch(const char* from, const char* to);
// Removes the scratch file, if there is one. Safe in a signal handler.
void remove_scratch_file();

// The function that gives the terminal back when an end signal comes
// (nullptr for none). It runs inside the signal handler, so it must be safe
// there.
void set_end_signal_hook(void (*hook)());

// For tests: forgets the scratch file (it is not removed) and the hook.
void reset_cleanup();

}  // namespace platform
