#include "platform/dos/dosreplace.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/dos/cleanup.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dospath.h"

namespace platform {

namespace {

// Scratch names REPL0000.$$$ .. REPL0099.$$$: a plain DOS name, so the
// directory search of a host sees it as what it is, and a name no other
// program of the host takes (the rewrite of MODINFO.MSG uses TEMPnnnn.$$$).
constexpr int kScratchNames = 100;

std::string scratch_name(const char* path, int n) {
  char name[16];
  std::snprintf(name, sizeof name, "REPL%04d.$$$", n);
  return std::string(path, dos_name_offset(path)) + name;
}

// Creates the first free scratch name beside path, exclusively, as the run's
// scratch file.
DosFile* create_scratch(const char* path, std::string* scratch) {
  const char* model = dos_exists(path) ? path : nullptr;
  for (int n = 0; n < kScratchNames; ++n) {
    *scratch = scratch_name(path, n);
    DosFile* f = dos_fcreate_scratch(scratch->c_str(), model);
    if (f != nullptr) return f;
    if (dos_errno() != EEXIST) return nullptr;
  }
  return nullptr;  // every name taken: dos_errno() is EEXIST
}

// Removes the scratch file of a failed replace, keeping the error that made
// it fail.
ReplaceFault give_up(const std::string& scratch) {
  const int err = dos_errno();
  dos_remove(scratch.c_str());
  set_dos_errno(err);
  return ReplaceFault::kWrite;
}

}  // namespace

ReplaceFault dos_write_replacing(const char* path, const void* data, std::size_t len) {
  std::string scratch;
  DosFile* f = create_scratch(path, &scratch);
  if (f == nullptr) return ReplaceFault::kCreate;
  const bool written = dos_fwrite(data, 1, len, f) == len && dos_fsync(f) == 0;
  const int write_err = dos_errno();
  const bool closed = dos_fclose(f) == 0;
  if (!written || !closed) {
    if (!written) set_dos_errno(write_err);
    return give_up(scratch);
  }
  if (dos_replace(scratch.c_str(), path) != 0) return give_up(scratch);
  return dos_syncdir(path) == 0 ? ReplaceFault::kNone : ReplaceFault::kWrite;
}

}  // namespace platform
