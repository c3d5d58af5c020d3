#include "platform/dos/dosreplace.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/cleanup.h"
#include "platform/dos/dircache.h"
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
static_assert(kScratchNames <= 100, "scratch_name writes two digits");

// The n-th scratch name beside path (n < kScratchNames), made without
// snprintf: it is made for every file a run replaces.
std::string scratch_name(const char* path, int n) {
  char name[] = "REPL0000.$$$";
  name[6] = static_cast<char>('0' + n / 10);
  name[7] = static_cast<char>('0' + n % 10);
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

// The name a replace puts its file under, resolved once for the whole
// replace: its system path, its directory's listing as checked then, and
// what stands there.
struct Target {
  std::string real;
  DirChange entry;
  FileStat st;
  bool exists = false;
};

// Resolves path for a replace; false (dos_errno() saying why) when the name
// is refused: it is no regular file, or what it is cannot be found out.
bool resolve_target(const char* path, Target* t) {
  if (!resolve_dos_path(path, Resolve::kCreate, &t->real, &t->entry)) {
    set_dos_errno(errno != 0 ? errno : ENOENT);
    return false;
  }
  errno = 0;
  t->exists = file_ops().lstat(t->real.c_str(), &t->st) == 0;
  if (!t->exists && !is_absence(errno)) {
    set_dos_errno(errno != 0 ? errno : EIO);
    return false;
  }
  if (t->exists && !t->st.is_regular()) {
    note_not_regular(t->st);
    return false;
  }
  // A directory that cannot be listed hides whether another case of the
  // name is there: not knowing is no leave to make the file.
  if (!t->exists && !t->entry.current && dir_listing(t->entry.dir) == nullptr) {
    set_dos_errno(errno != 0 ? errno : EIO);
    return false;
  }
  return true;
}

// Creates the first free scratch name beside the target, exclusively, as the
// run's scratch file, with the permission bits and owner of the file it
// replaces.
DosFile* create_scratch_beside(const Target& t, std::string* scratch) {
  for (int n = 0; n < kScratchNames; ++n) {
    DirChange entry;
    *scratch = resolve_beside(t.entry, scratch_name("", n), &entry);
    DosFile* f =
        create_exclusive_at(*scratch, entry, t.exists ? &t.st : nullptr, open_minding_scratch);
    if (f != nullptr) return f;
    if (dos_errno() != EEXIST) return nullptr;
  }
  return nullptr;  // every name taken: dos_errno() is EEXIST
}

DosFile* open_replacing(const Target& t) {
  std::string scratch;
  DosFile* f = create_scratch_beside(t, &scratch);
  if (f == nullptr) return nullptr;
  Stream* s = as_stream(f);
  s->scratch = scratch;
  s->target = t.real;
  return f;
}

// Moves the scratch file at the system path from over the target at to, in
// one directory.
int move_over(const std::string& from, const std::string& to) {
  const DirChange to_entry = dir_change_of(to);
  DirChange from_entry = to_entry;
  from_entry.name = from.substr(from.rfind('/') + 1);
  errno = 0;
  const int rc = rename_minding_scratch(from.c_str(), to.c_str());
  if (rc != 0) set_dos_errno(errno != 0 ? errno : EIO);
  note_renamed(from_entry, to_entry, rc == 0);
  return rc;
}

// Whether the regular file t holds exactly the len bytes at data; false too
// when it cannot be read.
bool holds_bytes(const Target& t, const void* data, std::size_t len) {
  if (!t.exists || t.st.size != static_cast<long long>(len)) return false;
  const int fd = file_ops().open(t.real.c_str(), kOpenRead | kOpenNoFollow | kOpenNonBlock, 0);
  if (fd < 0) return false;
  FileStat st;
  bool read_whole = file_ops().fstat(fd, &st) == 0 && st.is_regular() && st.ino == t.st.ino;
  // One byte more than the text: a file that grew meanwhile differs.
  std::vector<char> have(len + 1);
  std::size_t got = 0;
  while (read_whole && got < have.size()) {
    errno = 0;
    const long n = file_ops().read(fd, have.data() + got, have.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      read_whole = n == 0;
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  file_ops().close(fd);
  return read_whole && got == len && std::memcmp(have.data(), data, len) == 0;
}

}  // namespace

DosFile* dos_freplace(const char* path) {
  Target t;
  return resolve_target(path, &t) ? open_replacing(t) : nullptr;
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
  if (ok && move_over(scratch, target) == 0) return 0;
  remove_scratch_at(scratch);
  return kEof;
}

PutOutcome dos_put_replacing(const char* path, const void* data, std::size_t len) {
  Target t;
  if (!resolve_target(path, &t)) return PutOutcome::kRefused;
  if (holds_bytes(t, data, len)) return PutOutcome::kKept;
  DosFile* f = open_replacing(t);
  if (f == nullptr) return PutOutcome::kRefused;
  if (dos_fwrite(data, 1, len, f) != len) {
    dos_fclose(f);  // drops it: the old file stays
    return PutOutcome::kFailed;
  }
  return dos_fcommit(f) == 0 ? PutOutcome::kReplaced : PutOutcome::kFailed;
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
