// Writing the pieces of an option block in the written form of the format
// (msgsrc/textgrammar.h).
//
// The pieces of the block the reader (optblock.h) has just read are copied
// from the source where the reader found them, by seeking, so no piece is ever
// held whole: a text that is already in written form goes through in runs
// straight from the source's buffer. Each call leaves the source where its
// piece ended; the rewriter seeks back to where the block's line ended when it
// is done.
//
// A refused write ends the run: "Disk full!" inside a text, "APPLYEM: CAN'T
// WRITE" with the sink's name elsewhere; a failed read as the reader's owner
// says.
#pragma once

#include <cstddef>
#include <utility>

#include "msgsrc/optblock.h"
#include "msgsrc/sink.h"

namespace msgsrc {

class BlockWriter {
 public:
  // Writes into out the pieces of the blocks in reads.
  BlockWriter(Sink out, BlockReader& in) : out_(std::move(out)), in_(in) {}

  // The bytes s[0..n) as they stand (separators, names).
  void piece(const char* s, std::size_t n);
  void piece(const char* s);
  // A held text s[0..n) in written form.
  void text(const char* s, std::size_t n);
  // A text already in written form, s[0..n) as it stands.
  void text_written(const char* s, std::size_t n) { put_text(s, n); }
  // The text of language slot j (0 the first text; an alternate with a
  // position) in written form; false when it did not end at its '}'.
  bool copy_text(int j);
  // The leading text as kept, the rest of line (CR and NUL dropped), and the
  // record that followed the last block.
  void lead();
  // The option name; for a block without one, the word that stood before its
  // brace (it holds no letter or digit), so that the brace does not begin the
  // record on the next read and the block reads back the same.
  void name();
  void rest();
  void tail();
  // The bytes [at, at + n) of the source as they stand, through the sink's
  // copy: runs of whole blocks that the source holds in written form. -1 when
  // all went out, else the source offset of the first byte that a refused
  // write kept out (its caller knows whether a text held it: see refused). A
  // failed read ends the run.
  long long copy_run(long long at, long long n);
  // Ends the run for a refused write, inside a text or elsewhere.
  [[noreturn]] void refused(bool in_text) const;
  // The bytes written so far.
  long long written() const { return written_; }

 private:
  void put_text(const void* p, std::size_t n);
  void put_blanks(std::size_t n);
  void copy_raw(std::size_t n, bool text = false);

  Sink out_;
  BlockReader& in_;
  long long written_ = 0;
};

}  // namespace msgsrc
