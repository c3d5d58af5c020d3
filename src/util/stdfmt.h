// The C printf rules over packed arguments (flags "-+ #0", width and precision
// as digits or '*', the conversions d i u x X o c s and %%; length modifiers
// are accepted and ignored; any other letter after '%' is written as it
// stands). Used by spr, the crash log and formatted file writes.
#pragma once

#include <cstddef>
#include <string>

#include "util/fmtargs.h"
#include "util/fmtcheck.h"

namespace util {

// Formats into out (cap bytes, always NUL-terminated when cap > 0) and returns
// the length the whole text has, as snprintf does.
std::size_t vformat(char* out, std::size_t cap, const char* format, FmtArgs args);
std::string vformat_string(const char* format, FmtArgs args);

// Formats into a fixed buffer of the caller's, as vformat.
template <class... A>
std::size_t format_into(char* out, std::size_t cap, PrintfFormat<A...> format, const A&... args) {
  const auto packed = pack_fmt_args(args...);
  return vformat(out, cap, format.get(), view_fmt_args(packed));
}

template <class... A>
std::string format_string(PrintfFormat<A...> format, const A&... args) {
  const auto packed = pack_fmt_args(args...);
  return vformat_string(format.get(), view_fmt_args(packed));
}

}  // namespace util
