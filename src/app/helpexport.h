// SAVE mode: the help screens stored in MODINFO.MCV written back out as files.
#pragma once

namespace app {

// helpbuf is the driver's buffer of kHelpBufSize bytes.
void export_help(char* helpbuf);

}  // namespace app
