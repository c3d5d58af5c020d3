// spr: printf-style formatting into four rotating 120-byte buffers, for short
// names built without allocating. A result stays valid through the next three
// calls; a text of 120 characters or more ends the run ("SPR OVERSIZE"), as
// a failed allocation does, which is why it lives with the endings.
#pragma once

#include "failure/fatal.h"
#include "util/fmtargs.h"
#include "util/fmtcheck.h"

namespace failure {

constexpr int kSprBuffers = 4;
constexpr int kSprSize = 120;

char* vspr(const char* format, util::FmtArgs args);

template <class... A>
char* spr(util::PrintfFormat<A...> format, const A&... args) {
  const auto packed = util::pack_fmt_args(args...);
  return vspr(format.get(), util::view_fmt_args(packed));
}

// As spr, for a text made from a file's contents: an oversized one names its
// place in the summary line of the ending.
char* vspr_at(const FaultPlace& place, const char* format, util::FmtArgs args);

template <class... A>
char* spr_at(const FaultPlace& place, util::PrintfFormat<A...> format, const A&... args) {
  const auto packed = util::pack_fmt_args(args...);
  return vspr_at(place, format.get(), util::view_fmt_args(packed));
}

void reset_spr();

}  // namespace failure
