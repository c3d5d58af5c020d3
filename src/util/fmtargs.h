// Type-safe arguments for the printf-style functions of the program.
//
// A variadic template packs each argument into a small tagged value, and one
// non-template worker per rule set (the console's own directives, the C printf
// rules) walks the format over the packed values. A directive that finds no
// value, or a value of another kind, gets a harmless stand-in (0 or the empty
// text) instead of reading past the arguments.
//
// This header includes nothing of the project, so that the leaf header of the
// fatal endings can use it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace util {

// One argument, erased to the kinds the format rules know.
struct FmtArg {
  enum class Kind : std::uint8_t { kInt, kUint, kChar, kStr };
  Kind kind;
  union {
    long long i;
    unsigned long long u;
    const char* s;
  };

  // Integer value of any numeric kind; 0 for a text.
  long long as_int() const {
    switch (kind) {
      case Kind::kInt:
      case Kind::kChar:
        return i;
      case Kind::kUint:
        return static_cast<long long>(u);
      case Kind::kStr:
        break;
    }
    return 0;
  }
  // Text of a string argument; the empty text for any other kind.
  const char* as_str() const { return kind == Kind::kStr && s != nullptr ? s : ""; }
};

// A view of packed arguments, the parameter type of the format workers.
struct FmtArgs {
  const FmtArg* data = nullptr;
  std::size_t count = 0;
};

inline FmtArg make_fmt_arg(char c) {
  FmtArg a{FmtArg::Kind::kChar, {}};
  a.i = static_cast<unsigned char>(c);
  return a;
}
inline FmtArg make_fmt_arg(const char* s) {
  FmtArg a{FmtArg::Kind::kStr, {}};
  a.s = s;
  return a;
}
inline FmtArg make_fmt_arg(char* s) { return make_fmt_arg(static_cast<const char*>(s)); }
inline FmtArg make_fmt_arg(const unsigned char* s) {
  return make_fmt_arg(reinterpret_cast<const char*>(s));
}
inline FmtArg make_fmt_arg(unsigned char* s) {
  return make_fmt_arg(reinterpret_cast<const char*>(s));
}
inline FmtArg make_fmt_arg(const std::string& s) { return make_fmt_arg(s.c_str()); }

template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, char> && !std::is_same_v<T, bool>) FmtArg
    make_fmt_arg(T v) {
  FmtArg a{std::is_signed_v<T> ? FmtArg::Kind::kInt : FmtArg::Kind::kUint, {}};
  if constexpr (std::is_signed_v<T>) {
    a.i = v;
  } else {
    a.u = v;
  }
  return a;
}

// An enumerator is formatted as its number (without this it would convert to
// char and be cut to 8 bits).
template <class T>
requires std::is_enum_v<T> FmtArg make_fmt_arg(T v) {
  return make_fmt_arg(static_cast<std::underlying_type_t<T>>(v));
}

// No rule set formats floating point, and a double must not slip through as a
// char; bool likewise has no conversion of its own.
template <class T>
requires(std::is_floating_point_v<T> || std::is_same_v<T, bool>) FmtArg make_fmt_arg(T v)
= delete;

template <class... A>
std::array<FmtArg, sizeof...(A)> pack_fmt_args(const A&... args) {
  return {make_fmt_arg(args)...};
}

// Takes the packed arguments in order, as the directives of a format ask for
// them; one asked for beyond the last reads as the integer 0.
struct FmtArgReader {
  FmtArgs args;
  std::size_t next = 0;

  FmtArg take() {
    if (next < args.count) return args.data[next++];
    FmtArg none{FmtArg::Kind::kInt, {}};
    none.i = 0;
    return none;
  }
};

template <std::size_t N>
FmtArgs view_fmt_args(const std::array<FmtArg, N>& packed) {
  return FmtArgs{packed.data(), N};
}

}  // namespace util
