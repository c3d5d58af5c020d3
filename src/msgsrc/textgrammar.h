// The rules of a braced text of the message source, written once.
//
// Inside a text, '~' before '~', '}', '|' or ']' stands for that character
// alone; any other '~' stands for itself; CR LF stands for a line end, and a
// lone CR for nothing; the first '}' that no '~' escapes ends the text. Written
// back (the written form), a line end becomes CR LF and each '}' and '~' gets
// a '~' before it. A text is in written form when writing back what it stands
// for gives its own bytes again.
//
// Reading a text, skipping it and copying it in written form are all one walk
// over the stream (walk_text) with a different visitor; the walk takes the
// bytes without a rule in runs straight from the stream's buffer, and settles
// a rule whose second byte lies in the next buffer.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "msgsrc/textscan.h"
#include "platform/dos/dosfile.h"

namespace msgsrc {

// What a byte with a rule ('~', CR or LF) stands for, given the byte after it.
struct TextStep {
  int out;        // the character it stands for, or -1 for none
  unsigned used;  // source bytes it takes: 1, or 2 with the byte after it
  bool kept;      // the written form of out is exactly those source bytes
};

// next is the byte after c, or platform::kEof.
constexpr TextStep text_step(unsigned char c, int next) {
  if (c == '\r') return next == '\n' ? TextStep{'\n', 2, true} : TextStep{-1, 1, false};
  if (c == '\n') return {'\n', 1, false};
  if (next == '~' || next == '}') return {next, 2, true};
  if (next == '|' || next == ']') return {next, 2, false};
  return {'~', 1, false};  // a tilde before anything else is a tilde
}

// The written form of one character a text stands for: up to two bytes into
// buf, their count returned.
constexpr std::size_t written_form(unsigned char c, char* buf) {
  if (c == '\n' || c == '}' || c == '~') {
    buf[0] = c == '\n' ? '\r' : '~';
    buf[1] = static_cast<char>(c);
    return 2;
  }
  buf[0] = static_cast<char>(c);
  return 1;
}

// The written form of text[0..n) into out, which has room for 2 * n bytes;
// the count of bytes put there. A CR is dropped on the way, as a reader drops
// it: a text holds none, and a CR LF of the bytes is a line end written back
// as it stands. Since each byte has a form of its own, a text may be written
// in pieces split anywhere.
std::size_t written_text(const char* text, std::size_t n, char* out);

// Walks the text whose '{' was just consumed from f, up to and past its '}':
// v.plain(p, n) gets each run of bytes without a rule (they stand for
// themselves), v.step(s) each byte with a rule. true when the text ended at
// its '}', false at the end of the file (or a read error: the caller asks the
// stream which).
template <class Visitor>
bool walk_text(platform::DosFile* f, Visitor& v) {
  for (;;) {
    const unsigned char* p;
    const std::size_t n = platform::dos_fpeekfill(f, &p);
    if (n == 0) return false;
    std::size_t i = 0;    // p[0..i) is walked
    std::size_t run = 0;  // p[run..i) are plain bytes not yet handed over
    // 64 bytes at a time while a byte of look-ahead is left after them: every
    // byte with a rule is a bit.
    while (n - i > 64) {
      std::uint64_t m = mask64<'}', '~', '\r', '\n'>(p + i);
      std::size_t next = i + 64;
      while (m != 0) {
        const auto k = static_cast<unsigned>(std::countr_zero(m));
        const std::size_t at = i + k;
        if (at > run) v.plain(p + run, at - run);
        if (p[at] == '}') {
          platform::dos_fskip(f, at + 1);
          return true;
        }
        const TextStep s = text_step(p[at], p[at + 1]);
        v.step(s);
        run = at + s.used;
        if (k + s.used >= 64) {
          next = run;
          break;
        }
        m &= ~std::uint64_t{0} << (k + s.used);
      }
      i = next;
    }
    for (;;) {
      i += scan_for<'}', '~', '\r', '\n'>(p + i, n - i);
      if (i > run) v.plain(p + run, i - run);
      if (i == n) {
        platform::dos_fskip(f, n);
        break;
      }
      const unsigned char c = p[i];
      if (c == '}') {
        platform::dos_fskip(f, i + 1);
        return true;
      }
      if (i + 1 < n) {
        const TextStep s = text_step(c, p[i + 1]);
        v.step(s);
        run = i += s.used;
        continue;
      }
      // The byte after c lies in the next buffer.
      platform::dos_fskip(f, n);
      const unsigned char* q;
      const TextStep s = text_step(c, platform::dos_fpeekfill(f, &q) > 0 ? q[0] : platform::kEof);
      v.step(s);
      if (s.used == 2) platform::dos_fskip(f, 1);
      break;
    }
  }
}

}  // namespace msgsrc
