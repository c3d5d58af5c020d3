// SAVE mode: the help screens stored in MODINFO.MCV written back out as files.
#pragma once

#include "util/hostfiles.h"

namespace app {

// The compiled file SAVE mode reads, found through MCVPATH.
using util::kCompiledFile;

// Whether the compiled file SAVE mode would read is there (as the open finds
// it: MCVPATH, and any case of the name).
bool compiled_file_found();

// The exit status of a SAVE run that announced a help file it did not write
// (each such file has its warning).
constexpr int kNotAllSaved = 1;

// helpbuf is the driver's buffer of kHelpBufSize bytes. The run mode
// (util/runmode.h) says how: quiet without the SAVING lines; a dry run says
// what it would do with each file, as one JSON object with json. The run's
// exit status: 0 when every help file announced was written, kNotAllSaved when
// not; a dry run gives the status the real run would.
int export_help(char* helpbuf);

}  // namespace app
