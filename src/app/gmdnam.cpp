#include "app/gmdnam.h"

#include "failure/fatal.h"
#include "platform/dos/dosfile.h"
#include "util/strhelp.h"
#include "util/warnings.h"

namespace app {
namespace {

constexpr int kLineSize = 40;
constexpr int kPrefixLen = 12;  // "Module Name:"

}  // namespace

std::string gmdnam(const char* path) {
  char line[kLineSize];
  platform::DosFile* fp = platform::dos_fopen(path, "rt");
  if (fp == nullptr) {
    util::say_refused(path);
    failure::fatal("GMDNAM: CAN'T OPEN \"%s\"", path);
  }
  long lines = 0;  // read so far, for the summary of a file without the line
  bool line_start = true;
  for (;;) {
    // At most 39 characters, the LF included: a longer line arrives in pieces.
    const int n = platform::dos_fgets(line, kLineSize, fp);
    if (n == 0) {
      failure::fatal_at(failure::FaultPlace{path, lines}, "GMDNAM: NO MODULE NAME IN \"%s\"", path);
    }
    if (line_start) ++lines;
    line_start = line[n - 1] == '\n';
    if (util::prefixci("Module Name:", line)) {
      util::trimend(line);
      platform::dos_fclose(fp);
      return util::skipsp(line + kPrefixLen);
    }
  }
}

}  // namespace app
