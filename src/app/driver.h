// Build mode: list every module of the current directory and put its name,
// base name and help screens into MODINFO.MSG, in batches of twelve modules.
#pragma once

namespace app {

// Whether the current directory holds NORVEX.CFG or MODINFO.MSG (found as
// the run finds them, without regard to case): build mode elsewhere would only
// leave a crash log behind.
bool is_host_directory();

// helpbuf is the driver's buffer of kHelpBufSize bytes. Work left undone is
// queued as warnings: modules listed while no MODINFO.MSG could be rewritten,
// options no block of the file holds, help files cut to the buffer, and
// description files the directory search skips as no DOS names.
void build_mode(char* helpbuf);

}  // namespace app
