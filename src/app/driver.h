// Build mode: list every module of the current directory and put its name,
// base name and help screens into MODINFO.MSG, in batches of twelve modules.
#pragma once

namespace app {

// True when the command line asks for SAVE mode: exactly one argument, and it
// contains SAVE in any case.
bool wants_save_mode(int argc, const char* const* argv);

// helpbuf is the driver's buffer of kHelpBufSize bytes.
void build_mode(char* helpbuf);

}  // namespace app
