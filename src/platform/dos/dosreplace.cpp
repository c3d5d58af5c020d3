#include "platform/dos/dosreplace.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/dos/cleanup.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dospath.h"
#include "platform/dos/dosstream.h"
#include "platform/dos/fileseam.h"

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
  dos_remove_scratch(scratch.c_str());
  return ReplaceFault::kWrite;
}

}  // namespace

DosFile* dos_freplace(const char* path) {
  std::string real;
  if (!resolve_dos_path(path, Resolve::kCreate, &real)) {
    set_dos_errno(errno != 0 ? errno : ENOENT);
    return nullptr;
  }
  FileStat st;
  errno = 0;
  const bool exists = file_ops().lstat(real.c_str(), &st) == 0;
  if (!exists && !is_absence(errno)) {
    set_dos_errno(errno != 0 ? errno : EIO);
    return nullptr;
  }
  if (exists && !st.is_regular()) {
    note_not_regular(st);
    return nullptr;
  }
  std::string scratch;
  DosFile* f = create_scratch(path, &scratch);
  if (f == nullptr) return nullptr;
  Stream* s = as_stream(f);
  s->scratch = scratch;
  s->target = path;
  return f;
}

int dos_fcommit(DosFile* f) {
  Stream* s = as_stream(f);
  const std::string scratch = std::move(s->scratch);
  const std::string target = std::move(s->target);
  s->scratch.clear();  // dos_fclose no longer drops the file: from here on this does
  // The data goes to the disk now, without waiting: on ext4 (data=ordered)
  // that puts it in the journal's next commit ahead of the rename, so no
  // power cut can show the name with a new file that is empty or cut. The
  // kernel does the same for a rename over a file (auto_da_alloc); this makes
  // a new name as safe, and keeps it so without that option. No sync: the
  // old file or the new one is all a reader ever needs.
  bool ok = dos_fflush(f) == 0;
  if (ok) file_ops().writeback(f->fd, 0, dos_ftell(f));
  if (dos_fclose(f) != 0) ok = false;
  if (ok && dos_replace(scratch.c_str(), target.c_str()) == 0) return 0;
  dos_remove_scratch(scratch.c_str());
  return kEof;
}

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
