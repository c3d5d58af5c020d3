// SAVE mode: the help screens stored in MODINFO.MCV written back out as files.
#pragma once

namespace app {

// The compiled file SAVE mode reads, found through MCVPATH.
inline constexpr const char* kCompiledFile = "MODINFO.MCV";

// Whether the compiled file SAVE mode would read is there (as the open finds
// it: MCVPATH, and any case of the name).
bool compiled_file_found();

// How SAVE mode runs: quiet without the SAVING lines; a dry run (see
// msgsrc::set_dry_run) with json reports its verdicts as one JSON object.
struct SaveRun {
  bool quiet = false;
  bool json = false;
};

// helpbuf is the driver's buffer of kHelpBufSize bytes.
void export_help(char* helpbuf, const SaveRun& run = {});

}  // namespace app
