// The stream behind a DosFile, for the units of the DOS streams only: this
// one (dosfile.cpp: the buffered reads and writes, seeks, closes), the
// opening of streams (dosopen.cpp) and the whole-file replacement
// (dosreplace.cpp). No other unit includes it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/dos/dosfile.h"

namespace platform {

struct DirChange;
struct FileStat;

struct Stream : DosFile {
  bool readable = false;
  bool append = false;
  bool ctrlz = false;                // text read met Ctrl-Z: nothing after it is data
  bool lost_write = false;           // some byte never reached the file
  long long written_back = -1;       // new files: what writeback was started for; -1: never
  long long keep_from = -1;          // binary read: bytes from here on survive a refill
  long long lead_from = -1;          // after a seek past keep_from: where the refill reads from
  std::size_t rawlen = 0;            // file bytes behind buf[0..rlen) in read use
  long long fdpos = -1;              // offset of the descriptor, -1 when unknown
  std::vector<std::size_t> dropped;  // text read: kept bytes before each dropped CR
  std::string scratch;               // dos_freplace: the scratch file (system path) until committed
  std::string target;                // dos_freplace: the name it replaces (system path)
};

inline Stream* as_stream(DosFile* f) { return static_cast<Stream*>(f); }

// How a stream is opened: the seam's open flags and what the stream may do.
struct OpenMode {
  int flags = 0;
  bool readable = false, writable = false, text = true, append = false;
};

// Records errno (EIO when it holds none) as the error dos_errno() reports.
void note_errno();

// Wraps an open descriptor in a stream and puts it on the open list; null
// (the descriptor closed) for anything but a regular file (keep_if_regular).
DosFile* make_stream(int fd, const OpenMode& m);
// The same for a descriptor known to be a regular file.
DosFile* wrap_stream(int fd, const OpenMode& m);

// Creates the file at the system path real exclusively for binary writing,
// through open (the seam's, or one that notes a scratch file), as
// dos_fcreate_excl does: entry is its directory's listing as resolved, model
// the file whose permission bits and owner it takes (null: 0666 less the
// umask). Null, dos_errno() set, when it cannot be made.
DosFile* create_exclusive_at(const std::string& real, const DirChange& entry, const FileStat* model,
                             int (*open)(const char*, int, unsigned));

}  // namespace platform
