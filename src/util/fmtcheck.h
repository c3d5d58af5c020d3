// Format strings checked against their arguments while compiling.
//
// The printf-style functions take their format as a CheckedFormat. Made from
// a literal (or any other constant), it walks the directives at compile time
// with the same grammar the formatter uses at run time, and a directive whose
// argument is missing or of the wrong kind (a number for %s, a text for %d),
// or an argument no directive takes, stops the build; the compiler names the
// fault through one of the functions in fmt_fault. A format known only at run
// time goes in as runtime_format(text): it is not checked, and there a
// directive that finds no value, or one of another kind, still gets the
// harmless stand-in (0 or the empty text).
//
// The C printf rules are here (spr, fatal, warn, format_into, format_string);
// the console's own rules sit with conprintf.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <type_traits>

#include "util/fmtargs.h"

namespace util {

// What a directive takes from the arguments.
enum class FmtNeed : std::uint8_t { kNumber, kText };

// The faults a format can have; calling one while compiling is the error.
namespace fmt_fault {
inline void a_directive_wants_a_text_argument() {}
inline void a_directive_wants_a_number_argument() {}
inline void more_directives_than_arguments() {}
inline void an_argument_no_directive_takes() {}
}  // namespace fmt_fault

// The kind an argument type packs into (see make_fmt_arg).
template <class T>
constexpr FmtArg::Kind fmt_kind() {
  using D = std::remove_cvref_t<T>;
  if constexpr (std::is_array_v<D> || std::is_pointer_v<D> || std::is_same_v<D, std::string>) {
    return FmtArg::Kind::kStr;
  } else if constexpr (std::is_same_v<D, char>) {
    return FmtArg::Kind::kChar;
  } else if constexpr (std::is_enum_v<D>) {
    return fmt_kind<std::underlying_type_t<D>>();
  } else if constexpr (std::is_signed_v<D>) {
    return FmtArg::Kind::kInt;
  } else {
    return FmtArg::Kind::kUint;
  }
}

enum class FmtFault : std::uint8_t { kNone, kWantsText, kWantsNumber, kTooFew, kLeftOver };

// The first fault of format for arguments of types A, by the rules
// (Rules::next_needs gives, from p on, the needs of the next directive and
// moves p past it; -1 at the end). Usable in a static_assert over a table of
// formats that are handed over with runtime_format.
template <class Rules, class... A>
constexpr FmtFault format_fault(const char* format) {
  constexpr std::size_t count = sizeof...(A);
  constexpr FmtArg::Kind kinds[count + 1] = {fmt_kind<A>()..., FmtArg::Kind::kInt};
  std::size_t used = 0;
  FmtNeed needs[3] = {};
  for (const char* p = format;;) {
    const int n = Rules::next_needs(p, needs);
    if (n < 0) break;
    for (int i = 0; i < n; ++i) {
      if (used == count) return FmtFault::kTooFew;
      const bool text = kinds[used] == FmtArg::Kind::kStr;
      if (needs[i] == FmtNeed::kText && !text) return FmtFault::kWantsText;
      if (needs[i] == FmtNeed::kNumber && text) return FmtFault::kWantsNumber;
      ++used;
    }
  }
  return used == count ? FmtFault::kNone : FmtFault::kLeftOver;
}

template <class Rules, class... A>
consteval void check_format(const char* format) {
  switch (format_fault<Rules, A...>(format)) {
    case FmtFault::kNone:
      break;
    case FmtFault::kWantsText:
      fmt_fault::a_directive_wants_a_text_argument();
      break;
    case FmtFault::kWantsNumber:
      fmt_fault::a_directive_wants_a_number_argument();
      break;
    case FmtFault::kTooFew:
      fmt_fault::more_directives_than_arguments();
      break;
    case FmtFault::kLeftOver:
      fmt_fault::an_argument_no_directive_takes();
      break;
  }
}

// A format that is known only at run time, taken unchecked.
struct RuntimeFormat {
  const char* text;
};
constexpr RuntimeFormat runtime_format(const char* text) { return RuntimeFormat{text}; }

template <class Rules, class... A>
class CheckedFormat {
 public:
  template <class S>
  requires std::is_convertible_v<const S&, const char*>
  consteval CheckedFormat(const S& format) : text_(format) {  // NOLINT: implicit by design
    check_format<Rules, A...>(text_);
  }
  constexpr CheckedFormat(RuntimeFormat format) : text_(format.text) {}  // NOLINT

  constexpr const char* get() const { return text_; }

 private:
  const char* text_;
};

// ---- The C printf rules ----

enum class Take : std::uint8_t { kSigned, kUnsigned, kChar, kText, kPercent };

// A conversion letter: how its value is taken, its base, whether in capitals.
struct Conversion {
  char letter;
  Take take;
  std::uint8_t base;
  bool upper;
};

inline constexpr Conversion kConversions[] = {
    {'d', Take::kSigned, 10, false},   {'i', Take::kSigned, 10, false},
    {'u', Take::kUnsigned, 10, false}, {'o', Take::kUnsigned, 8, false},
    {'x', Take::kUnsigned, 16, false}, {'X', Take::kUnsigned, 16, true},
    {'c', Take::kChar, 0, false},      {'s', Take::kText, 0, false},
    {'%', Take::kPercent, 0, false},
};

// The row of letter c in kConversions; -1 when it is no conversion. (An index,
// not a pointer: GCC's sanitizers make a pointer into the table unusable in a
// constant expression.)
constexpr int find_conversion(char c) {
  for (int i = 0; i < static_cast<int>(std::size(kConversions)); ++i) {
    if (kConversions[i].letter == c) return i;
  }
  return -1;
}

// Widths and precisions beyond this are taken as this; no real format gets near.
inline constexpr std::size_t kMaxField = 1u << 20;

constexpr std::size_t read_field_number(const char*& p) {
  std::size_t n = 0;
  while (*p >= '0' && *p <= '9') {
    n = n * 10 + static_cast<std::size_t>(*p - '0');
    if (n > kMaxField) n = kMaxField;
    ++p;
  }
  return n;
}

// One directive as written:
//   '%' [flags "-+ #0"]* [width: digits | '*'] ['.' [precision: digits | '*']]
//       [length "h l z j t", any number, ignored] conversion
// A letter that is no conversion makes the whole directive plain text.
// How one directive lays out its field: the flags, the width and the precision.
struct FieldFormat {
  bool left = false;   // '-'
  bool plus = false;   // '+'
  bool space = false;  // ' '
  bool alt = false;    // '#'
  bool zero = false;   // '0'
  std::size_t width = 0;
  bool has_precision = false;
  std::size_t precision = 0;
};

struct PrintfDirective {
  FieldFormat field;            // with a '*' width or precision still to take
  bool width_star = false;      // the width is the next argument
  bool precision_star = false;  // the precision is the next argument
  int conv = -1;                // the row in kConversions; -1: written as it stands, taking nothing
  const char* end = nullptr;    // just past the directive
};

// The directive that begins at p (a '%').
constexpr PrintfDirective parse_printf_directive(const char* p) {
  PrintfDirective d;
  FieldFormat& f = d.field;
  for (++p;; ++p) {
    if (*p == '-') {
      f.left = true;
    } else if (*p == '+') {
      f.plus = true;
    } else if (*p == ' ') {
      f.space = true;
    } else if (*p == '#') {
      f.alt = true;
    } else if (*p == '0') {
      f.zero = true;
    } else {
      break;
    }
  }
  if (*p == '*') {
    d.width_star = true;
    ++p;
  } else {
    f.width = read_field_number(p);
  }
  if (*p == '.') {
    ++p;
    f.has_precision = true;
    if (*p == '*') {
      d.precision_star = true;
      ++p;
    } else {
      f.precision = read_field_number(p);
    }
  }
  while (*p == 'h' || *p == 'l' || *p == 'z' || *p == 'j' || *p == 't') ++p;
  if (*p != '\0') {
    d.conv = find_conversion(*p);
    ++p;
  }
  d.end = p;
  return d;
}

struct PrintfRules {
  static constexpr int next_needs(const char*& p, FmtNeed* needs) {
    while (*p != '\0' && *p != '%') ++p;
    if (*p == '\0') return -1;
    const PrintfDirective d = parse_printf_directive(p);
    p = d.end;
    // A '*' takes its number even where no conversion follows.
    int n = 0;
    if (d.width_star) needs[n++] = FmtNeed::kNumber;
    if (d.precision_star) needs[n++] = FmtNeed::kNumber;
    const Take take = d.conv >= 0 ? kConversions[d.conv].take : Take::kPercent;
    if (take != Take::kPercent)
      needs[n++] = take == Take::kText ? FmtNeed::kText : FmtNeed::kNumber;
    return n;
  }
};

// The format of a function that follows the C printf rules.
template <class... A>
using PrintfFormat = CheckedFormat<PrintfRules, std::type_identity_t<A>...>;

}  // namespace util
