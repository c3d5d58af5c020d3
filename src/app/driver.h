// Build mode: list every module of the current directory and put its name,
// base name and help screens into MODINFO.MSG, in batches of twelve modules.
#pragma once

namespace app {

// Whether the current directory holds NORVEX.CFG or MODINFO.MSG (found as
// the run finds them, without regard to case): build mode elsewhere would only
// leave a crash log behind.
bool is_host_directory();

// The exit status of a completed build mode: 0, or 1 for a check after
// which a real run would change MODINFO.MSG, or that found modules but no
// MODINFO.MSG to catalogue them in.
constexpr int kWouldChange = 1;

// helpbuf is the driver's buffer of kHelpBufSize bytes. The run mode
// (util/runmode.h) says how build mode runs: for real, or as a dry run
// (nothing in the directory is created, changed or removed) that reports what
// would change; check says it on standard error, with the answer in the exit
// status; quiet leaves the listing out; json reports the dry run as one JSON
// object, the listing in it and not on the screen. Work left undone is
// queued as warnings: modules listed while no MODINFO.MSG could be rewritten,
// options no block of the file holds, help files cut to the buffer, and
// description files the directory search skips as no DOS names.
int build_mode(char* helpbuf);

}  // namespace app
