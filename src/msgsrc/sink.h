// Where the bytes of a rewritten message source go.
//
// The rewrite writes every piece of the new file through a sink: in a real run
// the temporary file that then takes the source's place; a dry run can plug in
// a sink that compares the bytes with the source and keeps nothing, so that it
// takes the real run's path up to the file system. Bytes arrive in runs (a
// whole unchanged text is often one run, straight from the source's buffer),
// so one call per run is all a sink costs.
#pragma once

#include <cstddef>
#include <string>

#include "platform/dos/dosfile.h"

namespace msgsrc {

struct Sink {
  // Takes the next n bytes of the new file; false when they could not be
  // taken (the rewrite then ends the run).
  bool (*put)(void* ctx, const char* data, std::size_t n) = nullptr;
  void* ctx = nullptr;
  // What the bytes become, for "APPLYEM: CAN'T WRITE" when they are refused.
  std::string name;
};

// A sink that writes into an open stream; name is the file's name.
Sink file_sink(platform::DosFile* f, const std::string& name);

}  // namespace msgsrc
