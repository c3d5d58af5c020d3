#include "util/warnings.h"

#include <string>

#include "platform/pc/system.h"
#include "util/stdfmt.h"

namespace util {

void vwarn(const char* format, FmtArgs args) {
  platform::queue_exit_line("modcat: warning: " + vformat_string(format, args));
}

}  // namespace util
