// The console's own directive rules (their grammar is in conprintf.h, where
// the compile-time check of the formats walks it too).
#include "console/conprintf.h"

#include <cstdint>
#include <cstring>

#include "console/screen.h"

namespace console {

namespace {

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
void put_field(const ConsoleDirective& d, const char* t) {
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

// Acts on the directive that starts right after a '%' at p; returns where the
// walk goes on.
const char* directive(const char* p, util::FmtArgReader& args) {
  const ConsoleDirective d = parse_console_directive(p);
  switch (d.kind) {
    case ConsoleDirective::Kind::kConversion: {
      char buf[8];
      const util::FmtArg value = args.take();
      put_field(d, value_text(static_cast<char>(d.letter), value, buf));
      break;
    }
    case ConsoleDirective::Kind::kGlyph:
      conputraw(d.letter);
      break;
    case ConsoleDirective::Kind::kAbandoned:
      conputc('%');
      break;
  }
  return d.end;
}

}  // namespace

int vconprintf(const char* format, util::FmtArgs args) {
  begin_output();
  util::FmtArgReader cursor{args};
  const char* p = format;
  while (*p != '\0') {
    if (*p == '%') {
      p = directive(p + 1, cursor);
    } else {
      conputc(static_cast<std::uint8_t>(*p++));
    }
  }
  end_output();
  return 1;
}

}  // namespace console
