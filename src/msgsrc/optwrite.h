// Writing the pieces of an option block in the written form of the format.
//
// A text is written with a '~' before each '}' and '~' and each LF as CR LF.
// The pieces of the block the reader (optblock.h) has just read are copied
// from the source where the reader found them, by seeking, so no piece is ever
// held whole: a text that reads back and writes out as the same bytes (CR LF
// line ends, "~~" and "~}" escapes) goes through in runs straight from the
// source's buffer. Each call leaves the source where its piece ended; the
// rewriter seeks back to where the block's line ended when it is done.
//
// A refused write ends the run: "Disk full!" inside a text, "APPLYEM: CAN'T
// WRITE" with the sink's name elsewhere; a failed read "APPLYEM: CAN'T READ".
#pragma once

#include <cstddef>

#include "msgsrc/sink.h"
#include "platform/dos/dosfile.h"

namespace msgsrc {

// The bytes s[0..n) as they stand (separators, names).
void wrpiece(Sink& out, const char* s, std::size_t n);
void wrpiece(Sink& out, const char* s);

// A held text s[0..n) in written form.
void wrtext(Sink& out, const char* s, std::size_t n);

// The text of language slot j (0 the first text; an alternate with a
// position) in written form; 1 when it ended at its '}', 0 at the end of the
// file.
int cptext(Sink& out, int j);

// The leading text as kept, the rest of line (CR and NUL dropped), and the
// record that followed the last block.
void wrlead(Sink& out);
// The option name; for a block without one, the word that stood before its
// brace (it holds no letter or digit), so that the brace does not begin the
// record on the next read and the block reads back the same.
void wrname(Sink& out);
void wrrest(Sink& out);
void wrtail(Sink& out);

}  // namespace msgsrc
