// The console's own directive rules.
//
// State of a directive, collected one character after the '%':
//   n        number being read, kept in 8 bits (wraps at 256)
//   width    n as it stood at the '.', when there was one
//   digit    a digit gave n a nonzero value
//   zero     a digit left n at 0 (so a leading '0' asks for zero fill)
//   left     '-' directly after the '%': the text comes first, blanks follow
//   prec     a '.' was read: n is a maximum length, of numbers as of strings
// A conversion letter takes the next value; any other unknown character is
// printed as a glyph and ends the directive without a value; a misplaced '-'
// or the end of the format abandons it, printing the '%' and going on right
// after it, so the rest comes out as text.
#include "console/conprintf.h"

#include <cstdint>
#include <cstring>

#include "console/screen.h"

namespace console {

namespace {

struct Directive {
  unsigned n = 0;
  unsigned width = 0;
  bool digit = false;
  bool zero = false;
  bool left = false;
  bool prec = false;
};

// Digits of v in the base, most significant first, into out (NUL-terminated).
void put_digits(char* out, unsigned v, unsigned base) {
  char rev[8];
  int len = 0;
  do {
    rev[len++] = "0123456789ABCDEF"[v % base];
    v /= base;
  } while (v != 0);
  while (len > 0) *out++ = rev[--len];
  *out = '\0';
}

// The text of a value for conversion c; small texts go into buf.
const char* value_text(char c, const util::FmtArg& a, char (&buf)[8]) {
  switch (c) {
    case 'd': {
      const auto v = static_cast<std::int16_t>(a.as_int());
      const unsigned magnitude = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
      buf[0] = '-';
      put_digits(v < 0 ? buf + 1 : buf, magnitude, 10);
      return buf;
    }
    case 'u':
      put_digits(buf, static_cast<std::uint16_t>(a.as_int()), 10);
      return buf;
    case 'x':
    case 'X':
      put_digits(buf, static_cast<std::uint16_t>(a.as_int()), 16);
      return buf;
    case 'c':
      buf[0] = static_cast<char>(a.as_int());
      buf[1] = '\0';
      return buf;
    default:
      return a.as_str();
  }
}

void put_text(const char* t, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) conputc(static_cast<std::uint8_t>(t[i]));
}

void put_fill(char ch, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) conputc(static_cast<std::uint8_t>(ch));
}

// The field: the text cut to the precision, filled out to the width. Lengths
// are counted in full, so a text of 256 characters or more is cut and padded
// like any other instead of by its length modulo 256.
void put_field(const Directive& d, const char* t) {
  if (d.n == 0) {
    put_text(t, std::strlen(t));
    return;
  }
  const std::size_t len = std::strlen(t);
  std::size_t shown = len;
  std::size_t field = d.n;
  if (d.prec) {
    if (len > d.n) shown = d.n;
    field = d.width;
  }
  const std::size_t fill = field > shown ? field - shown : 0;
  if (d.left) {
    put_text(t, shown);
    put_fill(' ', fill);
  } else {
    put_fill(d.zero ? '0' : ' ', fill);
    put_text(t, shown);
  }
}

bool is_conversion(unsigned char c) {
  return c == 'd' || c == 's' || c == 'c' || c == 'u' || c == 'x' || c == 'X';
}

// Reads the directive that starts right after a '%' at p; returns where the
// walk goes on.
const unsigned char* directive(const unsigned char* p, util::FmtArgReader& args) {
  const unsigned char* after_percent = p;
  Directive d;
  for (;; ++p) {
    const unsigned char c = *p;
    if (is_conversion(c)) {
      char buf[8];
      const util::FmtArg value = args.take();
      put_field(d, value_text(static_cast<char>(c), value, buf));
      return p + 1;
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
      conputc('%');
      return after_percent;
    } else {
      conputraw(c);
      return p + 1;
    }
  }
}

}  // namespace

int vconprintf(const char* format, util::FmtArgs args) {
  begin_output();
  util::FmtArgReader cursor{args};
  const auto* p = reinterpret_cast<const unsigned char*>(format);
  while (*p != '\0') {
    if (*p == '%') {
      p = directive(p + 1, cursor);
    } else {
      conputc(*p++);
    }
  }
  end_output();
  return 1;
}

}  // namespace console
