// spr: short texts formatted into four rotating static buffers.
#include "failure/spr.h"

#include <string>

#include "failure/fatal.h"
#include "util/stdfmt.h"

namespace failure {
namespace {

struct SprState {
  int index = 0;
  char bufs[kSprBuffers][kSprSize] = {};
  // The whole of an oversized text, for its fatal message.
  std::string oversize;
};

SprState g;

}  // namespace

char* vspr(const char* format, util::FmtArgs args) { return vspr_at(FaultPlace{}, format, args); }

char* vspr_at(const FaultPlace& place, const char* format, util::FmtArgs args) {
  g.index = (g.index + 1) % kSprBuffers;
  char* buf = g.bufs[g.index];
  // vformat never writes past the buffer; it reports the length the whole
  // text would have, so an oversized one is seen without overrunning.
  if (util::vformat(buf, kSprSize, format, args) >= static_cast<std::size_t>(kSprSize)) {
    g.oversize = util::vformat_string(format, args);
    fatal_at(place, "SPR OVERSIZE: \"%s\"", g.oversize.c_str());
  }
  return buf;
}

void reset_spr() { g = SprState{}; }

}  // namespace failure
