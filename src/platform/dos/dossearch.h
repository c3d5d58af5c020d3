// DOS find-first/find-next (interrupt 21h functions 4Eh/4Fh) over the disk
// transfer area (functions 1Ah/2Fh).
//
// Wildcards work per name part and extension part ('*' the rest of that part,
// '?' one character), without regard to case. Attribute 0 means ordinary files
// only: regular files, no directories, no hidden dot-files. Names are reported
// in upper case in 8.3 form; names that do not fit 8.3 are not reported.
// Matches come in ascending byte order of the upper-cased name. Each area
// carries its own search state, so searches on different areas interleave.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct Dta {
  // Search state: the directory searched (as resolved on disk), the names
  // that match as they stand on disk, in the order they are reported (names
  // that differ only in case follow each other; the first that is still there
  // stands for them), and the index of the next one to look at.
  std::string dir;
  std::vector<std::string> pending;
  std::size_t next = 0;
  int attr_wanted = 0;
  // Names of a search with wildcards that it leaves out because they are no
  // DOS names (too long, a blank, a character no DOS name holds), as they
  // stand on disk, in byte order; entries of a kind the attribute excludes and
  // dot-files are not among them. Callers that care can say so.
  std::vector<std::string> skipped;
  // The system error that ended the search early: the directory or an entry
  // of it could not be looked at. 0 when the search ended because nothing
  // (more) matched.
  int error = 0;
  std::string pattern;  // as the search was given it, for messages
  // What the last successful step found.
  std::uint8_t attr = 0;
  std::int64_t mtime = 0;  // seconds since 1970
  std::uint32_t size = 0;
  char name[13] = {};  // 8.3, upper case

  // The match's time stamp packed as DOS keeps it, in local time: worked out
  // only when asked, so that a search reads no time zone for callers that
  // never look at it.
  std::uint16_t time() const;
  std::uint16_t date() const;
};

// A file's size as a directory entry holds it: 32 bits, larger ones pinned.
inline std::uint32_t dos_entry_size(long long size) {
  return size > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size);
}

// Function 1Ah and 2Fh: the area that the next find step uses.
void set_dta(Dta* area);
Dta* get_dta();

// Function 4Eh: true when a file matches; the match is in the current area.
// The pattern may carry a directory ('\\' or '/'); no directory means the
// current one. Attribute bit 10h adds directories to the ordinary files;
// other bits change nothing here (Linux has no hidden or system files, and
// dot-files are never reported).
bool find_first(const char* pattern, int attr);
// Function 4Fh: the next match of the search in the current area.
bool find_next();

// For tests: the default area current again.
void reset_dossearch();

}  // namespace platform
