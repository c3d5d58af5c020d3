// spr: printf-style formatting into four rotating 120-byte buffers, for short
// names built without allocating. A result stays valid through the next three
// calls; a text of 120 characters or more ends the run ("SPR OVERSIZE").
#pragma once

#include "util/fmtargs.h"

namespace util {

constexpr int kSprBuffers = 4;
constexpr int kSprSize = 120;

char* vspr(const char* format, FmtArgs args);

template <class... A>
char* spr(const char* format, const A&... args) {
  const auto packed = pack_fmt_args(args...);
  return vspr(format, view_fmt_args(packed));
}

void reset_spr();

}  // namespace util
