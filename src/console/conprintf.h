// conprintf: formatted print at the cursor, straight into the screen, with the
// console's own directive rules (a precision cuts numbers too; "%3.3d" pads
// with blanks).
//
// State of a directive, collected one character after the '%':
//   n        number being read, kept in 8 bits (wraps at 256)
//   width    n as it stood at the '.', when there was one
//   digit    a digit gave n a nonzero value
//   zero     a digit left n at 0 (so a leading '0' asks for zero fill)
//   left     '-' directly after the '%': the text comes first, blanks follow
//   prec     a '.' was read: n is a maximum length, of numbers as of strings
// A conversion letter (d u x X c s) takes the next value; any other unknown
// character is printed as a glyph and ends the directive without a value; a
// misplaced '-' or the end of the format abandons it, printing the '%' and
// going on right after it, so the rest comes out as text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/fmtargs.h"
#include "util/fmtcheck.h"

namespace console {

struct ConsoleDirective {
  enum class Kind : std::uint8_t { kConversion, kGlyph, kAbandoned };
  Kind kind = Kind::kAbandoned;
  unsigned char letter = 0;  // the conversion letter, or the glyph
  unsigned n = 0;
  unsigned width = 0;
  bool digit = false;
  bool zero = false;
  bool left = false;
  bool prec = false;
  const char* end = nullptr;  // where the walk goes on
};

constexpr bool is_console_conversion(unsigned char c) {
  return c == 'd' || c == 's' || c == 'c' || c == 'u' || c == 'x' || c == 'X';
}

// The directive that starts right after a '%' at p.
constexpr ConsoleDirective parse_console_directive(const char* p) {
  ConsoleDirective d;
  const char* after_percent = p;
  for (;; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (is_console_conversion(c)) {
      d.kind = ConsoleDirective::Kind::kConversion;
      d.letter = c;
      d.end = p + 1;
      return d;
    }
    if (c >= '0' && c <= '9') {
      d.n = (d.n * 10 + (c - '0')) & 0xFF;
      (d.n == 0 ? d.zero : d.digit) = true;
    } else if (c == '-' && !(d.digit || d.zero || d.left || d.prec)) {
      d.left = true;
    } else if (c == '.') {
      d.prec = true;
      d.width = d.n;
      d.n = 0;
    } else if (c == '-' || c == '\0') {
      d.kind = ConsoleDirective::Kind::kAbandoned;
      d.end = after_percent;
      return d;
    } else {
      d.kind = ConsoleDirective::Kind::kGlyph;
      d.letter = c;
      d.end = p + 1;
      return d;
    }
  }
}

struct ConsoleRules {
  static constexpr int next_needs(const char*& p, util::FmtNeed* needs) {
    while (*p != '\0' && *p != '%') ++p;
    if (*p == '\0') return -1;
    const ConsoleDirective d = parse_console_directive(p + 1);
    // An abandoned directive goes on right after its '%', as text.
    p = d.end;
    if (d.kind != ConsoleDirective::Kind::kConversion) return 0;
    needs[0] = d.letter == 's' ? util::FmtNeed::kText : util::FmtNeed::kNumber;
    return 1;
  }
};

// The format of a function that follows the console's rules.
template <class... A>
using ConsoleFormat = util::CheckedFormat<ConsoleRules, std::type_identity_t<A>...>;

int vconprintf(const char* format, util::FmtArgs args);

template <class... A>
int conprintf(ConsoleFormat<A...> format, const A&... args) {
  const auto packed = util::pack_fmt_args(args...);
  return vconprintf(format.get(), util::view_fmt_args(packed));
}

}  // namespace console
