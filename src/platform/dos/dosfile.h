// DOS files on Linux: buffered streams with the runtime library's modes, and
// the DOS rules for paths.
//
// Paths follow DOS: '\\' and '/' both separate directories; a name resolves
// without regard to case when no exact match exists ("MODINFO.MSG" opens
// modinfo.msg, and "wb" on a name that exists in another case truncates that
// file instead of creating a twin); a drive letter names no directory here, so
// a path that has one is not found.
//
// Streams read and write one byte at a time through a large buffer of their
// own; the inline fast paths below are the hot path of the message-source
// rewrite. Text mode ("rt") drops every CR and ends the file at Ctrl-Z; "at"
// appends and writes each LF as CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

constexpr int kEof = -1;
constexpr std::size_t kFileBufSize = 64 * 1024;

// Turbo C's limits for the pieces of a DOS path, NUL included.
constexpr std::size_t kMaxPath = 80;
constexpr std::size_t kMaxDrive = 3;
constexpr std::size_t kMaxDir = 66;
constexpr std::size_t kMaxFile = 9;
constexpr std::size_t kMaxExt = 5;

// An open stream. Only the fields used by the inline fast paths are part of
// the contract; the rest belongs to dosfile.cpp.
struct DosFile {
  unsigned char* buf = nullptr;  // kFileBufSize bytes
  std::size_t rpos = 0;          // next byte to hand out of buf
  std::size_t rlen = 0;          // bytes of buf readable (already translated in text mode)
  std::size_t wlen = 0;          // bytes of buf waiting to be written
  std::size_t wcap = 0;          // fast-path write room: 0 unless writing binary
  int fd = -1;
  bool text = false;
  bool writable = false;
  bool eof = false;
  bool error = false;
  long long bufstart = 0;        // file offset of buf[0]
  DosFile* next_open = nullptr;  // list of open streams, flushed at exit
};

int fgetc_slow(DosFile* f);
int fputc_slow(int c, DosFile* f);

// Opens a stream; mode is one of "rt", "rb", "wb", "at" (also "r", "w", "a",
// "r+b"). Returns nullptr when the file cannot be opened.
DosFile* dos_fopen(const char* path, const char* mode);

// Opens path for binary reading ("rb") when it is one name of the current
// directory that stands there spelt exactly so and is a regular file (links
// followed): the file dos_fopen(path, "rb") would read, with its size in
// *size. nullptr otherwise, dos_errno() left as it was: the name may still
// stand in another case or for something else, which dos_fopen tells.
DosFile* dos_fopen_spelt(const char* path, long long* size);

// Creates path exclusively for binary writing ("wb"), with the permission bits
// of the existing file model (or 0666 less the umask when model is null).
// Returns nullptr when the name exists (in any case) or cannot be created;
// dos_errno() then tells which.
DosFile* dos_fcreate_excl(const char* path, const char* model);

// A binary stream for reading and writing that has no name in any directory
// and is gone once closed: a dry run's stand-in for a file it must not create.
// Returns nullptr when the system cannot make one.
DosFile* dos_fcreate_unnamed();

// One byte, or kEof at the end of the file or on a read error.
inline int dos_fgetc(DosFile* f) {
  if (f->rpos < f->rlen) return f->buf[f->rpos++];
  return fgetc_slow(f);
}

// fgets: up to size - 1 bytes into buf, stopping after the first line feed
// (kept), then a NUL; a longer line comes in pieces. Returns the bytes read,
// 0 at the end of the file or on a read error (dos_ferror tells which).
inline int dos_fgets(char* buf, int size, DosFile* f) {
  int n = 0;
  while (n < size - 1) {
    const int c = dos_fgetc(f);
    if (c == kEof) break;
    buf[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buf[n] = '\0';
  return n;
}

// Writes one byte; returns it (0-255), or kEof when the write failed.
inline int dos_fputc(int c, DosFile* f) {
  if (f->wlen < f->wcap) {
    f->buf[f->wlen++] = static_cast<unsigned char>(c);
    return c & 0xFF;
  }
  return fputc_slow(c, f);
}

// The bytes that the next dos_fgetc calls would hand out from the buffer, in
// place (0 when it is used up; dos_fgetc then refills it). A scanner looks at
// them and takes the ones it used with dos_fskip, a run at a time.
inline std::size_t dos_fpeek(const DosFile* f, const unsigned char** p) {
  *p = f->buf + f->rpos;
  return f->rpos < f->rlen ? f->rlen - f->rpos : 0;
}
inline void dos_fskip(DosFile* f, std::size_t n) { f->rpos += n; }
// Asks a binary stream that reads to keep the bytes from offset pos on in its
// buffer when it refills, as long as they take at most half of it, so that
// seeking back to pos costs no read (a reader that goes back to the start of
// what it is working on); a seek past pos, by as much, has its refill read
// them too. -1 asks for nothing.
void dos_fkeep(DosFile* f, long long pos);
// As dos_fpeek, but a used-up buffer is refilled first; 0 only at the end of
// the file or on a read error.
std::size_t dos_fpeekfill(DosFile* f, const unsigned char** p);

// Block reads and writes, fread/fwrite style: returns whole items transferred.
std::size_t dos_fread(void* dst, std::size_t size, std::size_t count, DosFile* f);
std::size_t dos_fwrite(const void* src, std::size_t size, std::size_t count, DosFile* f);
// Writes a NUL-terminated text; 0 on success, kEof on failure.
int dos_fputs(const char* s, DosFile* f);
// Copies the next n bytes of from (read use) to to (write use), as dos_fread
// and dos_fwrite of them would, but for binary streams straight from the file
// into to's buffer: no piece of it passes through another buffer. Returns the
// bytes copied; fewer when from ended or its read failed, or when a flush of
// to failed (dos_ferror and dos_feof of from tell which). from and to are two
// streams.
long long dos_fcopy(DosFile* from, DosFile* to, long long n);

// Seek (whence 0 set, 1 current, 2 end); 0 on success, nonzero on failure.
int dos_fseek(DosFile* f, long long offset, int whence);
long long dos_ftell(DosFile* f);
int dos_feof(DosFile* f);
int dos_ferror(DosFile* f);
// Writes what is buffered; 0 on success, kEof on failure.
int dos_fflush(DosFile* f);
// Flushes and forces the file's data to disk; 0 on success.
int dos_fsync(DosFile* f);
// Flushes and closes; 0 on success, kEof when the flush or close failed.
// The stream is released in either case.
int dos_fclose(DosFile* f);
// Flushes every open stream.
void dos_flushall();

// Closes every open stream after flushing it (the exit path).
void dos_closeall();

// The bits of the stream status flags.
constexpr unsigned kFlagRead = 0x0001;   // opened for reading
constexpr unsigned kFlagWrite = 0x0002;  // opened for writing
constexpr unsigned kFlagBuf = 0x0004;    // has its buffer
constexpr unsigned kFlagErr = 0x0010;    // a read or write failed
constexpr unsigned kFlagEof = 0x0020;    // a read met the end
constexpr unsigned kFlagBin = 0x0040;    // binary, no translation
constexpr unsigned kFlagIn = 0x0080;     // the buffer holds data read
constexpr unsigned kFlagOut = 0x0100;    // the buffer holds data to write

// The DOS handle number and the 16-bit stream status flags, for messages.
int dos_fhandle(DosFile* f);
unsigned dos_fflags(DosFile* f);
// The system error number of the last failed operation.
int dos_errno();

// dos_errno() of an open by name that met an entry that is no regular file (a
// FIFO, a device, a socket): such an entry is refused without waiting on it,
// so nothing can hang the run. No system error number has this value.
constexpr int kErrNotFile = -2;
// The words for a failed open of name: "NAME is a FIFO, not a file", "NAME is
// a symbolic link", "NAME is a directory", or "NAME: " and the system's text.
std::string dos_open_failure(const char* name, int err);
// The same without the name and without the heap, for the endings, in the
// system's manner: "Is a FIFO, not a file", "Is a symbolic link", or the
// system's text ("Is a directory").
const char* dos_strerror(int err);

// 0 on success, nonzero on failure.
int dos_remove(const char* path);
// DOS rename: fails when newpath exists.
int dos_rename(const char* oldpath, const char* newpath);
// Atomically puts oldpath in newpath's place, replacing it.
int dos_replace(const char* oldpath, const char* newpath);
// Gives the existing file a second name (a hard link).
int dos_link(const char* existing, const char* newpath);
// Forces the directory entry changes of the directory of path to disk.
int dos_syncdir(const char* path);
// DOS "truename": the canonical full name of an existing file, symbolic links
// followed, into out (cap bytes). 1 on success, 0 when path does not resolve.
int dos_truename(const char* path, char* out, std::size_t cap);
// 1 when path names an existing directory entry of any kind (after case
// resolution), so that a name taken by anything counts as taken; also 1 when
// that cannot be found out.
int dos_exists(const char* path);
// 1 when path (after case resolution) is a symbolic link.
int dos_islink(const char* path);
// 1 when path (after case resolution, links followed) is a regular file: a
// file that can be read, not a directory, FIFO, device or dangling link.
int dos_isfile(const char* path);
// 1 when other names the file existing names (after case resolution, links
// followed): the same device and inode, or, where other does not exist yet,
// a name of the same directory that differs from existing's only in case, so
// that writing other would write existing. 0 otherwise, also when existing is
// not there.
int dos_samefile(const char* existing, const char* other);
// 1 when the run may follow path: it is no symbolic link, or a link made by
// the user running the program or by root (the rule of Linux's protected
// symbolic links, whatever the system's setting). When it may not, what the
// link points to goes into target.
int dos_link_trusted(const char* path, std::string* target);

// What tells whether a file was replaced or changed since it was looked at:
// which file it is, its size and its change time (any write or rename of
// it moves that).
struct FileIdentity {
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  long long size = 0;
  std::int64_t ctime_sec = 0;
  std::int64_t ctime_nsec = 0;
  std::int64_t mtime_sec = 0;  // when its contents last changed, in seconds since 1970
  bool operator==(const FileIdentity&) const = default;
};
// The identity of the file an open stream reads or writes, or of the file a
// path names (after case resolution, links followed). 0 on success, nonzero
// (dos_errno() set) when it cannot be looked at.
int dos_fidentity(DosFile* f, FileIdentity* id);
int dos_identity(const char* path, FileIdentity* id);

// Turbo C's fnsplit and fnmerge: the pieces are cut to kMaxDrive, kMaxDir,
// kMaxFile and kMaxExt bytes with their NULs; any piece pointer may be null.
void dos_fnsplit(const char* path, char* drive, char* dir, char* name, char* ext);
void dos_fnmerge(char* path, const char* drive, const char* dir, const char* name, const char* ext);

// The environment lookup; nullptr when the variable is unset.
const char* dos_getenv(const char* name);

// For tests: closes every open stream without flushing and forgets the last
// error.
void reset_dosfile();

}  // namespace platform
