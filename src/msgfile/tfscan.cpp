#include "msgfile/tfscan.h"

#include <cstring>

#include "failure/fatal.h"
#include "failure/filesearch.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dospath.h"
#include "util/strhelp.h"
#include "util/warnings.h"

namespace msgfile {

char tfsbuf[kTfsLineMax + 1];
char* tfsval = nullptr;

namespace {

// Room after the directory part for an 8.3 name and its NUL.
constexpr int kNameRoom = 13;

struct TfscanState {
  char path[kTfsPathSize] = {};  // the wildcard, then directory part + found name
  std::size_t tail = 0;          // where found names are written in path
  platform::DosFile* fp = nullptr;
  failure::FindRec rec;
  std::int16_t state = kTfsIdle;
  int lineno = 0;          // of the line in tfsbuf
  bool line_start = true;  // the next piece begins a line
};

TfscanState g;

void close_file() {
  if (g.fp != nullptr) {
    platform::dos_fclose(g.fp);
    g.fp = nullptr;
  }
}

// Reads up to kTfsLineMax characters, stopping after the first line feed.
// Returns false at the end of the file. A read error ends the run: taken for
// the end, it would cut the configuration short without a word.
bool read_line() {
  const int n = platform::dos_fgets(tfsbuf, kTfsLineMax + 1, g.fp);
  if (platform::dos_ferror(g.fp)) failure::fatal("TFSCAN: Cannot read \"%s\" file", g.path);
  if (n == 0) return false;
  if (g.line_start) ++g.lineno;
  g.line_start = tfsbuf[n - 1] == '\n';
  if (g.line_start) tfsbuf[n - 1] = '\0';
  util::trimcount(tfsbuf);
  return true;
}

void step_line() {
  if (read_line()) return;
  close_file();
  g.state = kTfsFileEnd;
}

}  // namespace

int tfscan(const char* wildcard) {
  // A scan left without tfsstop would otherwise keep its file open for the run.
  close_file();
  tfsval = nullptr;
  tfsbuf[0] = '\0';

  util::boundcpy(g.path, wildcard, kTfsPathSize);
  g.tail = static_cast<std::size_t>(pathtail(g.path) - g.path);
  if (std::strlen(wildcard) >= static_cast<std::size_t>(kTfsPathSize) ||
      g.tail + kNameRoom > static_cast<std::size_t>(kTfsPathSize)) {
    failure::fatal("TFSCAN:  Path too long:\n\"%s\"", wildcard);
  }

  if (!failure::searchfirst(&g.rec, wildcard, 0)) {
    g.state = kTfsIdle;
    return 0;
  }
  int count = 1;
  while (failure::searchnext(&g.rec)) ++count;
  failure::searchfirst(&g.rec, wildcard, 0);
  g.state = kTfsStarted;
  return static_cast<std::int16_t>(count);
}

int tfsline() {
  tfsbuf[0] = '\0';
  switch (g.state) {
    case kTfsStarted:
      g.state = kTfsNextFile;
      break;
    case kTfsNextFile:
      std::strcpy(g.path + g.tail, g.rec.name);
      g.fp = platform::dos_fopen(g.path, "rt");
      if (g.fp == nullptr) {
        util::say_refused(g.path);
        failure::fatal("TFSCAN: Cannot find \"%s\" file", g.path);
      }
      g.lineno = 0;
      g.line_start = true;
      g.state = kTfsLine;
      step_line();
      break;
    case kTfsLine:
      step_line();
      break;
    case kTfsFileEnd:
      g.state = failure::searchnext(&g.rec) ? kTfsNextFile : kTfsIdle;
      break;
    default:
      break;
  }
  return g.state;
}

int tfskey(const char* keyword) {
  tfsval = nullptr;
  if (!util::prefixci(keyword, tfsbuf)) return 0;
  tfsval = util::skipsp(tfsbuf + std::strlen(keyword));
  return *tfsval != '\0' ? 1 : 0;
}

void tfsshift() {
  if (tfsval == nullptr) return;
  std::memmove(tfsbuf, tfsval, std::strlen(tfsval) + 1);
  tfsval = tfsbuf;
}

void tfsstop() {
  if (g.state == kTfsLine) close_file();
  g.state = kTfsIdle;
}

const char* tfspath() { return g.path; }

int tfslineno() { return g.lineno; }

const char* pathtail(const char* path) {
  const std::size_t name = platform::dos_name_offset(path);
  if (name > 0) return path + name;
  const char* drive = std::strrchr(path, ':');
  return drive != nullptr ? drive + 1 : path;
}

char* pathtail(char* path) { return const_cast<char*>(pathtail(static_cast<const char*>(path))); }

void reset_tfscan() {
  close_file();
  g = TfscanState{};
  tfsbuf[0] = '\0';
  tfsval = nullptr;
}

}  // namespace msgfile
