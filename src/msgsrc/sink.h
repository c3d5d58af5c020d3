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
  // Takes the next n bytes of the new file from from's position on (where
  // from is left afterwards is the sink's business). The caller vouches that
  // while every byte so far was the old file's, these are its next n bytes too
  // (blocks this run wrote there and copies as they stand), so a sink that
  // compares need not read them. The count taken: fewer when a write failed,
  // or from ended or failed (its state tells which). Null where the sink has
  // no such copy.
  long long (*copy)(void* ctx, platform::DosFile* from, long long n) = nullptr;
};

// A sink that writes into an open stream, with a copy; name is the file's name.
Sink file_sink(platform::DosFile* f, const std::string& name);

// The name of the file a sink's bytes become, as it stands now (a new-file
// sink below gets its file only on the way).
const std::string& sink_name(const Sink& sink);

}  // namespace msgsrc

namespace msgsrc {

// The new file of a rewrite, made only if it would differ from the file: while
// the bytes that arrive are the ones the file already holds (compared in
// place with a second reading of it), nothing is created. At the first
// byte that differs, or when the bytes end before the file does, make creates
// the new file; the equal start is copied into it from the file and every
// later byte goes straight there. So a rewrite that changes nothing leaves the
// file and its directory untouched.
struct NewFile {
  platform::DosFile* old = nullptr;  // the file, open "rb" at its start
  std::string old_name;              // for "APPLYEM: CAN'T READ"
  // Creates the new file (never null: a failure ends the run) and sets *name
  // to its name.
  platform::DosFile* (*make)(void* ctx, std::string* name) = nullptr;
  void* make_ctx = nullptr;

  platform::DosFile* out = nullptr;  // once made
  std::string out_name;
  long long same = 0;  // bytes compared equal so far
};

// The sink that feeds nf, with a copy. Its puts fail as the new file's writes
// do; a failed read of the file ends the run ("APPLYEM: CAN'T READ").
Sink new_file_sink(NewFile* nf);

// After the last byte: true when the bytes were the file's, byte for byte
// (then nothing was made); otherwise nf->out holds all of them. A failed
// write ends the run ("APPLYEM: CAN'T WRITE" with the new file's name).
bool new_file_same(NewFile* nf);

}  // namespace msgsrc
