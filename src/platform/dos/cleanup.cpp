#include "platform/dos/cleanup.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/dos/ascii.h"
#include "platform/dos/fileseam.h"

namespace platform {

namespace {

// The longest system path a scratch name keeps.
constexpr std::size_t kMaxScratchPath = 4096;

// More than any protocol holds at once (the rewrite: its temporary file and
// the junk link).
constexpr int kScratchSlots = 4;

// A line of the record: device, file number, birth time in seconds and
// nanoseconds, blank-separated, then the path to the line end.
constexpr std::size_t kRecordLine = kMaxScratchPath + 96;

// A file this run made and an ending must remove. Read by the handlers of
// the endings from outside (a signal handler, or on Windows another thread):
// fixed storage, and the path is only written while `armed` is clear and the
// endings are held off.
struct ScratchName {
  std::atomic<int> armed{0};
  std::atomic<int> fd{-1};  // the descriptor open on it, if any
  char path[kMaxScratchPath] = {};
  // The file as recorded for the next run: file number 0 while it is made.
  FileStamp stamp;
};

// This run's record of its scratch names (see take_over_scratch_record).
struct Record {
  std::atomic<int> kept{0};  // this run keeps one
  std::atomic<int> made{0};  // and has made the file
  int fd = -1;
  std::size_t size = 0;  // the file's bytes: the most it has held, never cut
};

struct CleanupModule {
  ScratchName names[kScratchSlots];
  Record record;
  std::atomic<void (*)()> hook{nullptr};
  char record_text[kScratchSlots * kRecordLine] = {};
};

CleanupModule g;

bool any_armed() {
  for (const ScratchName& name : g.names) {
    if (name.armed) return true;
  }
  return false;
}

// Notes a system path in a free slot without allocating, so that nothing can
// end the run between the file's creation and this. Null when it cannot be
// noted (no free slot, a path too long, or one the record cannot hold).
ScratchName* arm(const char* real) {
  const std::size_t n = std::strlen(real);
  if (n >= kMaxScratchPath || std::strchr(real, '\n') != nullptr) return nullptr;
  for (ScratchName& name : g.names) {
    if (name.armed) continue;
    std::memcpy(name.path, real, n + 1);
    name.stamp = FileStamp{};
    name.fd = -1;
    name.armed = 1;
    return &name;
  }
  return nullptr;
}

// Forgets the names that are this system path: the file under it is no longer
// ours.
void forget(const char* real) {
  for (ScratchName& name : g.names) {
    if (name.armed && std::strcmp(name.path, real) == 0) {
      name.armed = 0;
      name.fd = -1;
    }
  }
}

void remove_name(ScratchName& name) {
  // Once only, should the exit path and an ending from outside meet.
  if (name.armed.exchange(0) == 0) return;
  // Straight to the system, not through the seam: this is the last thing the
  // run does, and a failure here has no one left to be reported to.
  remove_at_ending(name.path, name.fd.exchange(-1));
}

// The decimal digits of v at p, a '-' before a negative one; returns their
// end. (snprintf costs ten times as much, and the record is written twice for
// each scratch file.)
char* put_signed(char* p, long long v) {
  if (v >= 0) return ascii_decimal(p, static_cast<unsigned long long>(v));
  *p++ = '-';
  return ascii_decimal(p, 0 - static_cast<unsigned long long>(v));
}

// The record's line for a name at p ("DEV INO BORN_S BORN_NS PATH\n", which
// fits kRecordLine); returns its end.
char* put_line(char* p, const ScratchName& name) {
  const FileStamp& st = name.stamp;
  p = ascii_decimal(p, st.dev);
  *p++ = ' ';
  p = ascii_decimal(p, st.ino);
  *p++ = ' ';
  p = put_signed(p, st.born_s);
  *p++ = ' ';
  p = put_signed(p, st.born_ns);
  *p++ = ' ';
  const std::size_t n = std::strlen(name.path);
  std::memcpy(p, name.path, n);
  p += n;
  *p++ = '\n';
  return p;
}

// Writes the noted names into the record, made on the first call. The record
// only helps the next run; a failure to keep it costs nothing else, so it
// stops being kept and the run goes on.
//
// The file never shrinks: fewer names than it held are followed by line ends
// up to its size, which the next run reads as no entry. So each change is one
// write at the start, which no kill tears, and no truncation, which would
// give the file system blocks to free and take again on every scratch file.
void write_record() {
  Record& r = g.record;
  if (!r.kept) return;
  if (r.fd < 0) {
    // Never through a link or over a file of that name that is not this run's.
    r.fd = file_ops().open(kScratchRecord,
                           kOpenWrite | kOpenCreate | kOpenExclusive | kOpenNoFollow, 0600);
    if (r.fd < 0) {
      r.kept = 0;
      return;
    }
    r.made = 1;
  }
  char* p = g.record_text;
  for (const ScratchName& name : g.names) {
    if (name.armed) p = put_line(p, name);
  }
  const auto len = static_cast<std::size_t>(p - g.record_text);
  if (len < r.size) std::memset(g.record_text + len, '\n', r.size - len);
  const std::size_t size = std::max(len, r.size);
  if (file_ops().pwrite(r.fd, g.record_text, size, 0) != static_cast<long>(size)) {
    r.kept = 0;
    return;
  }
  r.size = size;
}

// Notes what the name's file is, where a record is kept.
void identify(ScratchName* name, int fd, const char* real) {
  if (name == nullptr || !g.record.kept) return;
  FileStamp stamp;
  if (file_stamp(fd, real, &stamp)) name->stamp = stamp;
}

// Runs op with the endings from outside held off, so that no handler sees a
// file made, moved or removed but not yet noted; errno as op left it.
template <typename Op>
int holding_end_signals(Op op) {
  hold_endings();
  const int rc = op();
  const int saved_errno = errno;
  release_endings();
  errno = saved_errno;
  return rc;
}

// One entry of a record read back.
struct RecordedName {
  FileStamp stamp;
  std::string path;
};

// Reads a number and the blank after it; false when there is none.
template <typename T>
bool take_number(const char** p, T* out) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(*p, &end, 10);
  if (end == *p || *end != ' ' || errno != 0) return false;
  *out = static_cast<T>(v);
  *p = end + 1;
  return true;
}

std::vector<RecordedName> parse_record(const std::string& text) {
  std::vector<RecordedName> names;
  std::size_t pos = 0;
  for (std::size_t end; (end = text.find('\n', pos)) != std::string::npos; pos = end + 1) {
    // A line cut short by a kill has no line end and is no entry.
    const std::string line = text.substr(pos, end - pos);
    RecordedName name;
    FileStamp& st = name.stamp;
    const char* p = line.c_str();
    if (take_number(&p, &st.dev) && take_number(&p, &st.ino) && take_number(&p, &st.born_s) &&
        take_number(&p, &st.born_ns) && *p != '\0') {
      name.path = p;
      names.push_back(name);
    }
  }
  return names;
}

bool same_stamp(const FileStamp& a, const FileStamp& b) {
  return a.dev == b.dev && a.ino == b.ino && a.born_s == b.born_s && a.born_ns == b.born_ns;
}

// Whether the file under a recorded name is still the one the killed run
// made. A name noted while its file was being made (file number 0) counts
// when its file is still empty and has no other name: the run was killed
// before it wrote.
bool still_recorded_file(const RecordedName& name) {
  FileStat st;
  if (file_ops().lstat(name.path.c_str(), &st) != 0 || !st.is_regular()) return false;
  if (name.stamp.ino == 0) return st.size == 0 && st.nlink == 1;
  FileStamp have;
  return file_stamp(-1, name.path.c_str(), &have) && same_stamp(have, name.stamp);
}

// The record of an earlier run, if it is one this program wrote: a plain file
// of this user's that no one else may write. False when there is another
// file of that name, which then stays.
bool read_record(std::string* text) {
  FileStat entry;
  errno = 0;
  if (file_ops().lstat(kScratchRecord, &entry) != 0) return is_absence(errno);
  // Never opened unless it is a plain file: a pipe would not even open.
  if (!entry.is_regular()) return false;
  const int fd = file_ops().open(kScratchRecord, kOpenRead | kOpenNoFollow, 0);
  if (fd < 0) return false;
  FileStat st;
  const bool ours =
      file_ops().fstat(fd, &st) == 0 && st.is_regular() && st.ino == entry.ino && file_is_mine(fd);
  char buf[4096];
  long n = 0;
  while (ours && text->size() < sizeof g.record_text &&
         (n = file_ops().read(fd, buf, sizeof buf)) > 0) {
    text->append(buf, static_cast<std::size_t>(n));
  }
  file_ops().close(fd);
  return ours;
}

}  // namespace

int open_minding_scratch(const char* real, int flags, unsigned mode) {
  return holding_end_signals([&] {
    // Recorded before it exists, so that no kill can leave it unrecorded.
    ScratchName* name = arm(real);
    write_record();
    const int fd = file_ops().open(real, flags, mode);
    const int err = errno;
    if (name != nullptr) {
      if (fd >= 0) {
        name->fd = fd;
        identify(name, fd, real);
      } else {
        name->armed = 0;
      }
      write_record();
    }
    errno = err;
    return fd;
  });
}

int rename_minding_scratch(const char* from, const char* to) {
  return holding_end_signals([&] {
    const int rc = file_ops().rename(from, to);
    // The file lives on under the new name, no longer a scratch file. The
    // record is not written for that: the line stays until the record next
    // changes (before the next scratch file is made), and the next run
    // removes a name only while it is the very file recorded, which is now
    // under the other name.
    if (rc == 0) forget(from);
    return rc;
  });
}

int link_minding_scratch(const char* from, const char* to) {
  return holding_end_signals([&] {
    // The new name will be the existing file's: recorded as that before the
    // link is made.
    ScratchName* name = arm(to);
    identify(name, -1, from);
    write_record();
    const int rc = file_ops().link(from, to);
    const int err = errno;
    if (rc != 0 && name != nullptr) {
      name->armed = 0;
      write_record();
    }
    errno = err;
    return rc;
  });
}

namespace {

// Removes path and, once it is gone, forgets it as a scratch file; the end
// signals must be held. The unlink's result, errno as it left it.
int unlink_forgetting(const char* path) {
  const int rc = file_ops().unlink(path);
  if (rc == 0 || is_absence(errno)) {
    const int err = errno;
    forget(path);
    write_record();
    errno = err;
  }
  return rc;
}

}  // namespace

int unlink_minding_scratch(const char* path) {
  if (!any_armed()) return file_ops().unlink(path);
  return holding_end_signals([&] { return unlink_forgetting(path); });
}

int unlink_if_scratch(const char* path) {
  return holding_end_signals([&] {
    bool ours = false;
    for (const ScratchName& name : g.names) {
      if (name.armed && std::strcmp(name.path, path) == 0) ours = true;
    }
    if (!ours) {
      errno = ENOENT;
      return -1;
    }
    return unlink_forgetting(path);
  });
}

int close_minding_scratch(int fd) {
  // No hold: an ending from outside removes the names alone and leaves their
  // descriptors be; only the exit path, on this very thread, closes one.
  for (ScratchName& name : g.names) {
    if (fd >= 0 && name.fd == fd) name.fd = -1;
  }
  return file_ops().close(fd);
}

namespace {

void remove_scratch_files_held() {
  for (ScratchName& name : g.names) remove_name(name);
  // The record goes last: a kill before this leaves it naming files gone.
  g.record.kept = 0;
  if (g.record.made.exchange(0) != 0) remove_at_ending(kScratchRecord, g.record.fd);
}

}  // namespace

void remove_scratch_file() {
  holding_end_signals([] {
    remove_scratch_files_held();
    leave_endings_to_exit();
    return 0;
  });
}

std::vector<std::string> take_over_scratch_record() {
  std::vector<std::string> removed;
  std::string text;
  if (!read_record(&text)) return removed;
  for (const RecordedName& name : parse_record(text)) {
    if (still_recorded_file(name) && file_ops().unlink(name.path.c_str()) == 0) {
      removed.push_back(name.path);
    }
  }
  // Only now: a kill before this leaves the record for the next run, naming
  // what is still there.
  errno = 0;
  if (file_ops().unlink(kScratchRecord) == 0 || is_absence(errno)) g.record.kept = 1;
  return removed;
}

void end_from_outside() {
  remove_scratch_files_held();
  void (*hook)() = g.hook;
  if (hook != nullptr) hook();
}

void set_end_signal_hook(void (*hook)()) { g.hook = hook; }

void reset_cleanup() {
  for (ScratchName& name : g.names) name.armed = 0;
  if (g.record.fd >= 0) file_ops().close(g.record.fd);
  g.record.fd = -1;
  g.record.size = 0;
  g.record.kept = 0;
  g.record.made = 0;
  g.hook = nullptr;
}

}  // namespace platform
