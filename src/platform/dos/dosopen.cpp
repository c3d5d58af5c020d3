// Opening DOS streams: the fopen modes, the exclusive create of a rewrite's
// new file, the unnamed stream of a dry run, and the refusal of any entry that
// is no regular file, with the words for what it is.
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/dos/cleanup.h"
#include "platform/dos/dircache.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dospath.h"
#include "platform/dos/dosstream.h"
#include "platform/dos/fileseam.h"

namespace platform {

namespace {

// What an entry that is no regular file is, and the words for it.
struct EntryKind {
  const char* kind;
  const char* words;
};
constexpr EntryKind kFifo = {"a FIFO", "Is a FIFO, not a file"};
constexpr EntryKind kDevice = {"a device", "Is a device, not a file"};
constexpr EntryKind kOther = {"no file", "Is no file"};  // a socket, say

struct DosOpenModule {
  const EntryKind* refused_kind = &kOther;  // of the last kErrNotFile
};

DosOpenModule g;

const EntryKind* kind_of(FileStat::Kind kind) {
  if (kind == FileStat::Kind::kFifo) return &kFifo;
  if (kind == FileStat::Kind::kDevice) return &kDevice;
  return &kOther;
}

}  // namespace

void note_not_regular(const FileStat& st) {
  if (st.is_link()) {
    set_dos_errno(ELOOP);
  } else if (st.is_dir()) {
    set_dos_errno(EISDIR);
  } else {
    set_dos_errno(kErrNotFile);
    g.refused_kind = kind_of(st.kind);
  }
}

bool keep_if_regular(int fd) {
  FileStat st;
  errno = 0;
  const bool known = file_ops().fstat(fd, &st) == 0;
  if (known && st.is_regular()) return true;
  // One that cannot be looked at is none the program can rely on.
  if (known) {
    note_not_regular(st);
  } else {
    note_errno();
  }
  file_ops().close(fd);
  return false;
}

std::string dos_open_failure(const char* name, int err) {
  const std::string n = name;
  if (err == kErrNotFile) return n + " is " + g.refused_kind->kind + ", not a file";
  if (err == ELOOP) return n + " is a symbolic link";
  if (err == EISDIR) return n + " is a directory";
  return n + ": " + std::strerror(err);
}

const char* dos_strerror(int err) {
  if (err == kErrNotFile) return g.refused_kind->words;
  if (err == ELOOP) return "Is a symbolic link";
  return std::strerror(err);
}

DosFile* make_stream(int fd, const OpenMode& m) {
  return keep_if_regular(fd) ? wrap_stream(fd, m) : nullptr;
}

namespace {

bool parse_mode(const char* mode, OpenMode* m) {
  if (mode == nullptr) return false;
  bool plus = false;
  for (const char* p = mode + 1; *p != '\0'; ++p) {
    if (*p == '+') {
      plus = true;
    } else if (*p == 'b') {
      m->text = false;
    } else if (*p != 't') {
      return false;
    }
  }
  switch (mode[0]) {
    case 'r':
      m->flags = plus ? kOpenReadWrite : kOpenRead;
      m->readable = true;
      m->writable = plus;
      return true;
    case 'w':
      m->flags = (plus ? kOpenReadWrite : kOpenWrite) | kOpenCreate | kOpenTruncate;
      m->writable = true;
      m->readable = plus;
      return true;
    case 'a':
      m->flags = (plus ? kOpenReadWrite : kOpenWrite) | kOpenCreate | kOpenAppend;
      m->writable = m->append = true;
      m->readable = plus;
      return true;
    default:
      return false;
  }
}

// The descriptor of path, opened as spelt in the current directory without
// resolving it, when the directory's listing says that spelling is there;
// -1 otherwise (errno 0 when nothing was tried). An entry of that exact name
// is what the DOS lookup takes first, so when the open succeeds it opened the
// file resolving would have, and when it fails for any reason but a missing
// entry, resolving would have met that entry and that failure. One that finds
// nothing there is left to resolving: the listing may have been stale, and
// the name may stand in another case.
int open_as_spelt(const char* path, int flags) {
  errno = 0;
  if (path[0] == '\0' || has_drive(path) || dos_name_offset(path) != 0) return -1;
  if (!dir_hint_holds("", path)) return -1;
  return file_ops().open(path, flags | kOpenNonBlock, 0666);
}

}  // namespace

DosFile* dos_fopen(const char* path, const char* mode) {
  OpenMode m;
  if (!parse_mode(mode, &m)) {
    set_dos_errno(EINVAL);
    return nullptr;
  }
  std::string real;
  const bool creates = (m.flags & kOpenCreate) != 0;
  if (!creates) {
    const int fd = open_as_spelt(path, m.flags);
    if (fd >= 0) return make_stream(fd, m);
    if (errno != 0 && !is_absence(errno)) {
      note_errno();
      return nullptr;
    }
  }
  DirChange entry;
  if (!resolve_dos_path(path, creates ? Resolve::kCreate : Resolve::kExisting, &real, &entry)) {
    note_errno();
    return nullptr;
  }
  // Without blocking: a FIFO or a device under the name must not hold the
  // run; make_stream then refuses anything but a regular file.
  errno = 0;
  const int fd = file_ops().open(real.c_str(), m.flags | kOpenNonBlock, 0666);
  if (creates) note_created(entry, fd >= 0);
  if (fd < 0) {
    note_errno();
    return nullptr;
  }
  return make_stream(fd, m);
}

DosFile* dos_fopen_spelt(const char* path, long long* size) {
  const int fd = open_as_spelt(path, kOpenRead);
  if (fd < 0) return nullptr;
  FileStat st;
  if (file_ops().fstat(fd, &st) != 0 || !st.is_regular()) {
    file_ops().close(fd);
    return nullptr;
  }
  *size = st.size;
  OpenMode m;
  m.readable = true;
  m.text = false;
  return wrap_stream(fd, m);
}

namespace {

// Gives a new file the owner and group of the one it replaces, where the run
// may (root may; a user may set a group of theirs). What cannot be kept stays
// the run's, as with any file it creates.
void keep_owner(int fd, const FileStat& old) {
  if (old.uid == file_ops().run_user() && old.gid == file_ops().run_group()) return;
  if (file_ops().fchown(fd, old.uid, old.gid) != 0) {
    (void)file_ops().fchown(fd, static_cast<unsigned>(-1), old.gid);
  }
}

}  // namespace

DosFile* create_exclusive_at(const std::string& real, const DirChange& entry, const FileStat* model,
                             int (*open)(const char*, int, unsigned)) {
  const unsigned perms = model != nullptr ? model->perms : 0666;
  // O_EXCL also refuses a case variant: resolution turned the name into it.
  errno = 0;
  const int fd = open(real.c_str(), kOpenWrite | kOpenCreate | kOpenExclusive, perms);
  note_created(entry, fd >= 0);
  if (fd < 0) {
    note_errno();
    return nullptr;
  }
  // The umask must not make the new file differ from the one it replaces.
  errno = 0;
  DosFile* f = nullptr;
  if (model != nullptr) keep_owner(fd, *model);  // first: a change of owner clears set-id bits
  if (model == nullptr || file_ops().fchmod(fd, perms) == 0) {
    OpenMode m;
    m.flags = kOpenWrite;
    m.writable = true;
    m.text = false;
    // Made by this very open: a regular file, with no need to look.
    f = wrap_stream(fd, m);
    as_stream(f)->written_back = 0;
  } else {
    note_errno();
    close_minding_scratch(fd);
  }
  if (f == nullptr) {
    // Made by this call and of no use: it must not stay behind.
    const int err = dos_errno();
    const DirChange made = dir_change_of(real);
    note_removed(made, unlink_minding_scratch(real.c_str()) == 0);
    set_dos_errno(err);
  }
  return f;
}

namespace {

// dos_fcreate_excl, with the system open it makes the file by.
DosFile* create_exclusive(const char* path, const char* model,
                          int (*open)(const char*, int, unsigned)) {
  std::string real;
  DirChange entry;
  if (!resolve_dos_path(path, Resolve::kCreate, &real, &entry)) {
    note_errno();
    return nullptr;
  }
  std::string model_real;
  FileStat st;
  errno = 0;
  const bool copy_perms = model != nullptr &&
                          resolve_dos_path(model, Resolve::kExisting, &model_real) &&
                          file_ops().stat(model_real.c_str(), &st) == 0;
  // A model that is there but cannot be looked at would give the new file
  // other permissions than the one it replaces.
  if (model != nullptr && !copy_perms && !is_absence(errno)) {
    note_errno();
    return nullptr;
  }
  return create_exclusive_at(real, entry, copy_perms ? &st : nullptr, open);
}

}  // namespace

DosFile* dos_fcreate_excl(const char* path, const char* model) {
  return create_exclusive(path, model, [](const char* real, int flags, unsigned mode) {
    return file_ops().open(real, flags, mode);
  });
}

DosFile* dos_fcreate_scratch(const char* path, const char* model) {
  return create_exclusive(path, model, open_minding_scratch);
}

DosFile* dos_fcreate_unnamed() {
  errno = 0;
  const int fd = file_ops().open_unnamed();
  if (fd < 0) {
    note_errno();
    return nullptr;
  }
  OpenMode m;
  m.flags = kOpenReadWrite;
  m.readable = m.writable = true;
  m.text = false;
  return make_stream(fd, m);
}

}  // namespace platform
