// The C printf rules over packed arguments.
//
// The grammar of a directive and the table of conversion letters are in
// fmtcheck.h, where the compile-time check of the formats walks them too:
// each letter has one row that says how its value is taken (signed, unsigned,
// character, text), its base and whether it writes capitals. A letter without
// a row is not a conversion: the directive is written out as it stands and
// takes no argument (but its '*' still take theirs). Nothing here touches the
// heap when formatting into a caller's buffer, since the out-of-memory ending
// formats its message through this code.
#include "util/stdfmt.h"

#include <climits>
#include <cstdint>

namespace util {
namespace {

// Where the text goes: a caller's buffer of cap bytes (the excess counted but
// dropped), or a growing string.
struct Sink {
  char* out = nullptr;
  std::size_t cap = 0;
  std::string* str = nullptr;
  std::size_t len = 0;

  void put(char c) {
    if (str != nullptr) {
      str->push_back(c);
    } else if (len + 1 < cap) {
      out[len] = c;
    }
    ++len;
  }
  void put_n(const char* s, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) put(s[k]);
  }
  void repeat(char c, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) put(c);
  }
  void finish() {
    if (str == nullptr && cap > 0) out[len < cap ? len : cap - 1] = '\0';
  }
};

// Magnitude under an unsigned conversion. A negative int wraps as C's int
// does under %u and %x; a wider negative value wraps in 64 bits.
unsigned long long unsigned_value(const FmtArg& a) {
  switch (a.kind) {
    case FmtArg::Kind::kUint:
      return a.u;
    case FmtArg::Kind::kInt:
    case FmtArg::Kind::kChar:
      if (a.i < 0 && a.i >= INT_MIN) {
        return static_cast<unsigned int>(static_cast<int>(a.i));
      }
      return static_cast<unsigned long long>(a.i);
    case FmtArg::Kind::kStr:
      break;
  }
  return 0;
}

void pad(Sink& sink, const FieldFormat& field, std::size_t used, bool before) {
  if (field.width > used && field.left != before) sink.repeat(' ', field.width - used);
}

void put_text(Sink& sink, const FieldFormat& field, const char* s) {
  std::size_t n = 0;
  while (s[n] != '\0' && (!field.has_precision || n < field.precision)) ++n;
  pad(sink, field, n, true);
  sink.put_n(s, n);
  pad(sink, field, n, false);
}

void put_char(Sink& sink, const FieldFormat& field, char c) {
  pad(sink, field, 1, true);
  sink.put(c);
  pad(sink, field, 1, false);
}

void put_integer(Sink& sink, const FieldFormat& field, const Conversion& conv, const FmtArg& arg) {
  bool negative = false;
  unsigned long long mag;
  if (conv.take == Take::kSigned) {
    const long long v = arg.as_int();
    negative = v < 0;
    mag = negative ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  } else {
    mag = unsigned_value(arg);
  }

  // Digits, least significant first.
  char digits[24];
  std::size_t ndigits = 0;
  const char* set = conv.upper ? "0123456789ABCDEF" : "0123456789abcdef";
  for (unsigned long long m = mag; m != 0; m /= conv.base) digits[ndigits++] = set[m % conv.base];

  // A precision of 0 writes no digits for the value 0; otherwise at least one.
  std::size_t min_digits = field.has_precision ? field.precision : 1;
  if (conv.base == 8 && field.alt && min_digits <= ndigits) min_digits = ndigits + 1;
  std::size_t zeros = min_digits > ndigits ? min_digits - ndigits : 0;

  char prefix[2];
  std::size_t nprefix = 0;
  if (negative) {
    prefix[nprefix++] = '-';
  } else if (conv.take == Take::kSigned && field.plus) {
    prefix[nprefix++] = '+';
  } else if (conv.take == Take::kSigned && field.space) {
    prefix[nprefix++] = ' ';
  }
  if (conv.base == 16 && field.alt && mag != 0) {
    prefix[nprefix++] = '0';
    prefix[nprefix++] = conv.upper ? 'X' : 'x';
  }

  // '0' pads with zeros after the sign, unless '-' or a precision rules it out.
  std::size_t used = nprefix + zeros + ndigits;
  if (field.zero && !field.left && !field.has_precision && field.width > used) {
    zeros += field.width - used;
    used = field.width;
  }
  pad(sink, field, used, true);
  sink.put_n(prefix, nprefix);
  sink.repeat('0', zeros);
  while (ndigits > 0) sink.put(digits[--ndigits]);
  pad(sink, field, used, false);
}

// The field of a directive, its '*' width and precision taken from the
// arguments: a negative width asks for '-', a negative precision counts as none.
FieldFormat field_of(const PrintfDirective& d, FmtArgReader& reader) {
  FieldFormat field = d.field;
  if (d.width_star) {
    const long long w = reader.take().as_int();
    if (w < 0) field.left = true;
    const unsigned long long mag = w < 0 ? 0ull - static_cast<unsigned long long>(w) : w;
    field.width = mag > kMaxField ? kMaxField : static_cast<std::size_t>(mag);
  }
  if (d.precision_star) {
    const long long v = reader.take().as_int();
    field.has_precision = v >= 0;
    field.precision = v > static_cast<long long>(kMaxField) ? kMaxField
                      : v > 0                               ? static_cast<std::size_t>(v)
                                                            : 0;
  }
  return field;
}

// Writes the directive that spans [start, d.end).
void put_directive(Sink& sink, const char* start, const PrintfDirective& d, FmtArgReader& reader) {
  const FieldFormat field = field_of(d, reader);
  if (d.conv < 0) {
    // Not a directive after all: written as it stands, the letter included.
    sink.put_n(start, static_cast<std::size_t>(d.end - start));
    return;
  }
  const Conversion& conv = kConversions[d.conv];
  switch (conv.take) {
    case Take::kPercent:
      sink.put('%');
      break;
    case Take::kText:
      put_text(sink, field, reader.take().as_str());
      break;
    case Take::kChar:
      put_char(sink, field, static_cast<char>(reader.take().as_int()));
      break;
    case Take::kSigned:
    case Take::kUnsigned:
      put_integer(sink, field, conv, reader.take());
      break;
  }
}

void run(Sink& sink, const char* format, FmtArgs args) {
  FmtArgReader reader{args};
  const char* p = format;
  while (*p != '\0') {
    if (*p != '%') {
      sink.put(*p++);
      continue;
    }
    const PrintfDirective d = parse_printf_directive(p);
    put_directive(sink, p, d, reader);
    p = d.end;
  }
  sink.finish();
}

}  // namespace

std::size_t vformat(char* out, std::size_t cap, const char* format, FmtArgs args) {
  Sink sink;
  sink.out = out;
  sink.cap = cap;
  run(sink, format, args);
  return sink.len;
}

std::string vformat_string(const char* format, FmtArgs args) {
  std::string text;
  Sink sink;
  sink.str = &text;
  run(sink, format, args);
  return text;
}

}  // namespace util
