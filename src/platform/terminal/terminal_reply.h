// The terminal's answers to what the terminal presenter asks it: where its
// cursor is (the cursor position report, ESC [ row ; column R) and whether it
// knows a DEC private mode (ESC [ ? mode ; state $ y). They arrive on the
// terminal's input, among whatever keys are typed.
#pragma once

#include <cstddef>

namespace platform {

struct TermReply {
  enum Kind { kCursor, kMode } kind = kCursor;
  int first = 0;   // the row (1 at the top), or the mode
  int second = 0;  // the column (1 at the left), or the mode's state
};

// Reads an answer at the start of bytes[0..n): the count of its bytes, with
// the answer in *reply; 0 when the bytes do not begin with one; -1 when they
// may be the start of one that has not arrived whole.
long scan_reply(const unsigned char* bytes, std::size_t n, TermReply* reply);

// Whether a mode's state in its report says the terminal has the mode
// (set or reset, either way switchable).
inline bool mode_known(int state) { return state == 1 || state == 2; }

}  // namespace platform
