#include "app/gmdnam.h"

#include "failure/fatal.h"
#include "platform/dos/dosfile.h"
#include "util/strhelp.h"

namespace app {
namespace {

constexpr int kLineSize = 40;
constexpr int kPrefixLen = 12;  // "Module Name:"

struct GmdnamState {
  char line[kLineSize];
};
GmdnamState g;

// fgets with the line buffer's size: at most 39 characters, the LF included,
// so a longer line arrives in pieces. 0 at the end of the file.
int read_piece(platform::DosFile* fp, char* buf, int size) {
  int n = 0;
  while (n < size - 1) {
    const int c = platform::dos_fgetc(fp);
    if (c == platform::kEof) break;
    buf[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buf[n] = '\0';
  return n > 0;
}

}  // namespace

const char* gmdnam(const char* path) {
  platform::DosFile* fp = platform::dos_fopen(path, "rt");
  if (fp == nullptr) failure::fatal("GMDNAM: CAN'T OPEN \"%s\"", path);
  for (;;) {
    if (!read_piece(fp, g.line, kLineSize)) {
      failure::fatal("GMDNAM: NO MODULE NAME IN \"%s\"", path);
    }
    if (util::prefixci("Module Name:", g.line)) {
      util::trimend(g.line);
      platform::dos_fclose(fp);
      return util::skipsp(g.line + kPrefixLen);
    }
  }
}

}  // namespace app
