// Buffered DOS streams over Linux descriptors.
//
// A stream's buffer is in one of two uses at a time:
// - read: buf[0..rlen) holds the bytes handed out (text mode has already
//   dropped the CRs), taken from `rawlen` bytes of the file at `bufstart`;
// - write: buf[0..wlen) waits to be written at `bufstart`.
// With neither, `bufstart` is the stream's position. Switching between the two
// flushes or drops the buffer first, so one stream may mix reads and writes.
// The descriptor's own offset is tracked in `fdpos` so that sequential use
// costs no seeks. Opening a stream, and the refusal of an entry that is no
// regular file, are in dosopen.cpp; the stream record both share is in
// dosstream.h.
#include "platform/dos/dosfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/dos/cleanup.h"
#include "platform/dos/dospath.h"
#include "platform/dos/dosstream.h"
#include "platform/dos/fileseam.h"

namespace platform {

namespace {

constexpr unsigned char kCtrlZ = 0x1A;

struct DosFileModule {
  DosFile* open_list = nullptr;
  int last_errno = 0;
};

DosFileModule g;

bool reading(const Stream* s) { return s->rawlen > 0 || s->rlen > 0; }

long long read_position(const Stream* s) {
  long long pos = s->bufstart + static_cast<long long>(s->rpos);
  if (s->text) {
    const auto before = std::upper_bound(s->dropped.begin(), s->dropped.end(), s->rpos);
    pos += before - s->dropped.begin();
  }
  return pos;
}

// Sets up the state that a fresh position gives: no buffered data, fast-path
// writes allowed where they need no translation.
void go_idle(Stream* s, long long pos) {
  s->rpos = s->rlen = s->rawlen = 0;
  s->dropped.clear();
  s->ctrlz = false;
  s->lead_from = -1;
  s->bufstart = pos;
  s->wcap = (s->writable && !s->text) ? kFileBufSize : 0;
}

bool seek_fd(Stream* s, long long pos) {
  if (s->fdpos == pos) return true;
  if (file_ops().lseek(s->fd, pos, SEEK_SET) < 0) {
    note_errno();
    s->fdpos = -1;
    return false;
  }
  s->fdpos = pos;
  return true;
}

// A new file that will be forced to disk before it replaces another gets its
// data on the way to the disk while the rest is still being written, so that
// the sync at the end waits for little more than the last piece. Advisory: a
// failure here changes nothing the sync does not report.
constexpr long long kWritebackStep = 1 << 20;
void start_writeback(Stream* s) {
  if (s->written_back < 0 || s->bufstart - s->written_back < kWritebackStep) return;
  file_ops().writeback(s->fd, s->written_back, s->bufstart - s->written_back);
  s->written_back = s->bufstart;
}

// Past the bytes dos_fkeep asked for, a seek to target makes the refill
// bring them too, for the seek back that is to come.
void keep_lead(Stream* s, long long target) {
  if (!s->text && s->keep_from >= 0 && s->keep_from < target) s->lead_from = s->keep_from;
}

// Writes buf[0..wlen); a short write is retried, and on failure the bytes not
// written stay at the front of the buffer.
int flush_stream(Stream* s) {
  if (s->wlen == 0) return 0;
  if (!s->append && !seek_fd(s, s->bufstart)) {
    s->error = true;
    return kEof;
  }
  std::size_t done = 0;
  while (done < s->wlen) {
    errno = 0;
    const long n = file_ops().write(s->fd, s->buf + done, s->wlen - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;  // no progress: the device takes nothing more
    note_errno();
    std::memmove(s->buf, s->buf + done, s->wlen - done);
    s->wlen -= done;
    s->bufstart += static_cast<long long>(done);
    s->fdpos = -1;
    s->error = true;
    return kEof;
  }
  s->bufstart += static_cast<long long>(s->wlen);
  s->fdpos = s->append ? -1 : s->bufstart;
  s->wlen = 0;
  start_writeback(s);
  if (s->append) {
    // Appended data went to the end, wherever that was.
    const long long end = file_ops().lseek(s->fd, 0, SEEK_CUR);
    if (end < 0) {
      note_errno();
      s->error = true;
      return kEof;
    }
    s->bufstart = s->fdpos = end;
  }
  return 0;
}

// Leaves write use so the buffer can hold data read.
bool end_writing(Stream* s) {
  if (flush_stream(s) != 0) return false;
  s->wcap = 0;
  return true;
}

// Leaves read use so the buffer can hold data to write, at the position the
// reader had reached.
void end_reading(Stream* s) {
  if (reading(s)) go_idle(s, read_position(s));
  s->ctrlz = false;
}

// Text mode: drops every CR and cuts the data at the first Ctrl-Z.
void translate_text(Stream* s, std::size_t n) {
  std::size_t out = 0;
  std::size_t i = 0;
  for (; i < n; ++i) {
    const unsigned char b = s->buf[i];
    if (b == kCtrlZ) {
      s->ctrlz = true;
      break;
    }
    if (b == '\r') {
      s->dropped.push_back(out);
      continue;
    }
    s->buf[out++] = b;
  }
  s->rawlen = i;
  s->rlen = out;
}

// Loads the next piece of the file after the data already handed out; false at
// the end of the data or on a read error.
// One read of up to n bytes at the descriptor's position, started again
// when a signal cuts it short; errno is the read's own on failure.
long read_fd(int fd, void* buf, std::size_t n) {
  long r;
  do {
    errno = 0;
    r = file_ops().read(fd, buf, n);
  } while (r < 0 && errno == EINTR);
  return r;
}

bool fill(Stream* s) {
  for (;;) {
    // What dos_fkeep asked for stays at the front, when it is not too much;
    // right after a seek just past it, it comes with this read (the lead).
    const long long end = s->bufstart + static_cast<long long>(s->rawlen);
    std::size_t kept = 0;
    std::size_t lead = 0;
    if (!s->text && s->keep_from >= s->bufstart && s->keep_from < end &&
        end - s->keep_from <= static_cast<long long>(kFileBufSize / 2)) {
      kept = static_cast<std::size_t>(end - s->keep_from);
      std::memmove(s->buf, s->buf + (s->keep_from - s->bufstart), kept);
    } else if (s->rawlen == 0 && s->lead_from >= 0 && s->lead_from < end &&
               end - s->lead_from <= static_cast<long long>(kFileBufSize / 2)) {
      lead = static_cast<std::size_t>(end - s->lead_from);
    }
    s->lead_from = -1;
    s->bufstart = end - static_cast<long long>(kept);
    s->rpos = s->rlen = s->rawlen = kept;
    s->dropped.clear();
    if (s->ctrlz) {
      s->eof = true;
      return false;
    }
    const long long from = end - static_cast<long long>(lead);
    if (!seek_fd(s, from)) {
      s->error = true;
      return false;
    }
    long n = read_fd(s->fd, s->buf + kept, kFileBufSize - kept);
    if (n < 0) {
      note_errno();
      s->fdpos = -1;
      s->error = true;
      return false;
    }
    s->fdpos = from + n;
    // The file may have shrunk to end before the position since the seek.
    if (static_cast<std::size_t>(n) <= lead) n = 0;
    if (n == 0) {
      s->eof = true;
      return false;
    }
    if (s->text) {
      translate_text(s, static_cast<std::size_t>(n));
    } else {
      s->bufstart = from - static_cast<long long>(kept);
      s->rpos = kept + lead;
      s->rawlen = s->rlen = kept + static_cast<std::size_t>(n);
    }
    if (s->rpos < s->rlen) return true;  // else only CRs, or a Ctrl-Z right away
  }
}

bool start_reading(Stream* s) {
  if (!s->readable) {
    g.last_errno = EBADF;
    s->error = true;
    return false;
  }
  return s->wlen == 0 && s->wcap == 0 ? true : end_writing(s);
}

bool start_writing(Stream* s) {
  if (!s->writable) {
    g.last_errno = EBADF;
    s->error = true;
    return false;
  }
  end_reading(s);
  s->lead_from = -1;
  return true;
}

// Puts one byte into the write buffer, flushing it when full.
bool put_byte(Stream* s, unsigned char b) {
  if (s->wlen == kFileBufSize && flush_stream(s) != 0) {
    s->lost_write = true;
    return false;
  }
  s->buf[s->wlen++] = b;
  return true;
}

void unlist(DosFile* f) {
  for (DosFile** p = &g.open_list; *p != nullptr; p = &(*p)->next_open) {
    if (*p == f) {
      *p = f->next_open;
      return;
    }
  }
}

void release(Stream* s) {
  unlist(s);
  delete[] s->buf;
  delete s;
}

}  // namespace

void note_errno() { g.last_errno = errno != 0 ? errno : EIO; }

DosFile* wrap_stream(int fd, const OpenMode& m) {
  auto* s = new Stream;
  s->buf = new unsigned char[kFileBufSize];
  s->fd = fd;
  s->text = m.text;
  s->readable = m.readable;
  s->writable = m.writable;
  s->append = m.append;
  s->fdpos = 0;
  long long start = 0;
  if (m.append) {
    start = file_ops().lseek(fd, 0, SEEK_END);
    if (start < 0) start = 0;
    s->fdpos = start;
  }
  go_idle(s, start);
  s->next_open = g.open_list;
  g.open_list = s;
  return s;
}

int fgetc_slow(DosFile* f) {
  Stream* s = as_stream(f);
  if (!start_reading(s)) return kEof;
  while (s->rpos >= s->rlen) {
    if (!fill(s)) return kEof;
  }
  return s->buf[s->rpos++];
}

void dos_fkeep(DosFile* f, long long pos) { as_stream(f)->keep_from = pos; }

std::size_t dos_fpeekfill(DosFile* f, const unsigned char** p) {
  if (f->rpos >= f->rlen) {
    if (fgetc_slow(f) == kEof) {
      *p = f->buf + f->rpos;
      return 0;
    }
    --f->rpos;  // the byte stays for the caller to take
  }
  return dos_fpeek(f, p);
}

int fputc_slow(int c, DosFile* f) {
  Stream* s = as_stream(f);
  if (!start_writing(s)) return kEof;
  const auto b = static_cast<unsigned char>(c);
  if (s->text && b == '\n') {
    // CR and LF go out together or not at all.
    if (s->wlen + 2 > kFileBufSize && flush_stream(s) != 0) {
      s->lost_write = true;
      return kEof;
    }
    s->buf[s->wlen++] = '\r';
  }
  if (!put_byte(s, b)) return kEof;
  if (!s->text) s->wcap = kFileBufSize;
  return b;
}

std::size_t dos_fread(void* dst, std::size_t size, std::size_t count, DosFile* f) {
  if (size == 0 || count == 0) return 0;
  if (count > static_cast<std::size_t>(-1) / size) count = static_cast<std::size_t>(-1) / size;
  Stream* s = as_stream(f);
  if (!start_reading(s)) return 0;
  auto* out = static_cast<unsigned char*>(dst);
  const std::size_t want = size * count;
  std::size_t got = 0;
  while (got < want) {
    if (s->rpos >= s->rlen && !fill(s)) break;
    const std::size_t n = std::min(want - got, s->rlen - s->rpos);
    std::memcpy(out + got, s->buf + s->rpos, n);
    s->rpos += n;
    got += n;
  }
  return got / size;
}

std::size_t dos_fwrite(const void* src, std::size_t size, std::size_t count, DosFile* f) {
  if (size == 0 || count == 0) return 0;
  if (count > static_cast<std::size_t>(-1) / size) count = static_cast<std::size_t>(-1) / size;
  Stream* s = as_stream(f);
  const auto* in = static_cast<const unsigned char*>(src);
  const std::size_t want = size * count;
  std::size_t done = 0;
  if (s->text) {
    for (; done < want; ++done) {
      if (fputc_slow(in[done], f) == kEof) break;
    }
    return done / size;
  }
  if (!start_writing(s)) return 0;
  while (done < want) {
    if (s->wlen == kFileBufSize && flush_stream(s) != 0) {
      s->lost_write = true;
      break;
    }
    const std::size_t n = std::min(want - done, kFileBufSize - s->wlen);
    std::memcpy(s->buf + s->wlen, in + done, n);
    s->wlen += n;
    done += n;
  }
  s->wcap = kFileBufSize;
  return done / size;
}

long long dos_fcopy(DosFile* from, DosFile* to, long long n) {
  Stream* in = as_stream(from);
  Stream* out = as_stream(to);
  long long done = 0;
  if (in->text || out->text) {
    // Translated bytes go the ordinary way.
    for (const unsigned char* p; done < n;) {
      const std::size_t k = std::min(dos_fpeekfill(from, &p), static_cast<std::size_t>(n - done));
      if (k == 0) break;
      const std::size_t put = dos_fwrite(p, 1, k, to);
      dos_fskip(from, put);
      done += static_cast<long long>(put);
      if (put < k) break;
    }
    return done;
  }
  if (n <= 0 || !start_reading(in) || !start_writing(out)) return 0;
  while (done < n) {
    if (out->wlen == kFileBufSize && flush_stream(out) != 0) {
      out->lost_write = true;
      break;
    }
    const std::size_t room =
        static_cast<std::size_t>(std::min<long long>(n - done, kFileBufSize - out->wlen));
    std::size_t got;
    if (in->rpos < in->rlen) {
      // What the reader's buffer holds goes first.
      got = std::min(room, in->rlen - in->rpos);
      std::memcpy(out->buf + out->wlen, in->buf + in->rpos, got);
      in->rpos += got;
    } else {
      const long long pos = read_position(in);
      if (!seek_fd(in, pos)) {
        in->error = true;
        break;
      }
      const long r = read_fd(in->fd, out->buf + out->wlen, room);
      if (r <= 0) {
        if (r < 0) note_errno();
        in->error = r < 0;
        in->eof = r == 0;
        in->fdpos = r < 0 ? -1 : pos;
        break;
      }
      go_idle(in, pos + r);
      in->fdpos = pos + r;
      got = static_cast<std::size_t>(r);
    }
    out->wlen += got;
    done += static_cast<long long>(got);
  }
  out->wcap = kFileBufSize;
  return done;
}

int dos_fputs(const char* s, DosFile* f) {
  const std::size_t n = std::strlen(s);
  return dos_fwrite(s, 1, n, f) == n ? 0 : kEof;
}

long long dos_ftell(DosFile* f) {
  Stream* s = as_stream(f);
  if (reading(s)) return read_position(s);
  return s->bufstart + static_cast<long long>(s->wlen);
}

int dos_fseek(DosFile* f, long long offset, int whence) {
  Stream* s = as_stream(f);
  if (flush_stream(s) != 0) return -1;
  long long target;
  switch (whence) {
    case SEEK_SET:
      target = offset;
      break;
    case SEEK_CUR:
      target = dos_ftell(f) + offset;
      break;
    case SEEK_END: {
      // One call finds the end and goes there; the system refuses a place
      // before the start (EINVAL) and then stays where it was.
      errno = 0;
      target = file_ops().lseek(s->fd, offset, SEEK_END);
      if (target < 0) {
        note_errno();
        s->fdpos = -1;
        return -1;
      }
      s->eof = false;
      go_idle(s, target);
      s->fdpos = target;
      keep_lead(s, target);
      return 0;
    }
    default:
      g.last_errno = EINVAL;
      return -1;
  }
  if (target < 0) {
    g.last_errno = EINVAL;
    return -1;
  }
  s->eof = false;
  // Going back and forth inside the loaded piece of a binary file (the message
  // reader re-reads texts this way) needs no system call.
  if (!s->text && reading(s) && target >= s->bufstart &&
      target <= s->bufstart + static_cast<long long>(s->rlen)) {
    s->rpos = static_cast<std::size_t>(target - s->bufstart);
    return 0;
  }
  go_idle(s, target);
  keep_lead(s, target);
  s->fdpos = -1;
  return seek_fd(s, target) ? 0 : -1;
}

int dos_feof(DosFile* f) { return f->eof ? 1 : 0; }

int dos_ferror(DosFile* f) { return f->error ? 1 : 0; }

int dos_fflush(DosFile* f) { return flush_stream(as_stream(f)); }

int dos_fsync(DosFile* f) {
  if (dos_fflush(f) != 0) return kEof;
  errno = 0;
  if (file_ops().fsync(f->fd) != 0) {
    note_errno();
    return kEof;
  }
  return 0;
}

int dos_fclose(DosFile* f) {
  Stream* s = as_stream(f);
  bool ok = flush_stream(s) == 0 && !s->lost_write;
  errno = 0;
  if (close_minding_scratch(s->fd) != 0) {
    note_errno();
    ok = false;
  }
  // A replacement not committed is dropped: the old file stays.
  const std::string scratch = std::move(s->scratch);
  release(s);
  if (!scratch.empty()) remove_scratch_at(scratch);
  return ok ? 0 : kEof;
}

void dos_flushall() {
  for (DosFile* f = g.open_list; f != nullptr; f = f->next_open) dos_fflush(f);
}

void dos_closeall() {
  while (g.open_list != nullptr) dos_fclose(g.open_list);
}

int dos_fhandle(DosFile* f) { return f->fd; }

unsigned dos_fflags(DosFile* f) {
  const Stream* s = as_stream(f);
  unsigned flags = kFlagBuf;
  if (s->readable) flags |= kFlagRead;
  if (s->writable) flags |= kFlagWrite;
  if (s->error) flags |= kFlagErr;
  if (s->eof) flags |= kFlagEof;
  if (!s->text) flags |= kFlagBin;
  if (reading(s)) flags |= kFlagIn;
  if (s->wlen > 0) flags |= kFlagOut;
  return flags;
}

int dos_errno() { return g.last_errno; }

const char* dos_getenv(const char* name) { return std::getenv(name); }

void reset_dosfile() {
  while (g.open_list != nullptr) {
    Stream* s = as_stream(g.open_list);
    real_file_ops().close(s->fd);
    release(s);
  }
  g = DosFileModule{};
}

// The file operations by name live in dosops.cpp; they share the error slot.
void set_dos_errno(int e) { g.last_errno = e; }

}  // namespace platform
