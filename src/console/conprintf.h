// conprintf: formatted print at the cursor, straight into the screen, with the
// console's own directive rules (a precision cuts numbers too; "%3.3d" pads
// with blanks).
#pragma once

#include "util/fmtargs.h"

namespace console {

int vconprintf(const char* format, util::FmtArgs args);

template <class... A>
int conprintf(const char* format, const A&... args) {
  const auto packed = util::pack_fmt_args(args...);
  return vconprintf(format, util::view_fmt_args(packed));
}

}  // namespace console
