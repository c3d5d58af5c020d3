#include "util/warnings.h"

#include <string>

#include "platform/pc/system.h"
#include "util/stdfmt.h"

namespace util {

namespace {

struct WarningsModule {
  std::vector<std::string> given;
};

WarningsModule g;

}  // namespace

void vwarn(const char* format, FmtArgs args) {
  g.given.push_back(vformat_string(format, args));
  platform::queue_exit_line("modcat: warning: " + g.given.back());
}

const std::vector<std::string>& warnings_given() { return g.given; }

void reset_warnings() { g = WarningsModule{}; }

}  // namespace util
