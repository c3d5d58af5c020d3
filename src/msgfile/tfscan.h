// A line scanner over every file that matches a wildcard, one step per call,
// so that a configuration reader can pick out its lines with keyword tests.
//
// One scan at a time: the path, the line and the search state live in fixed
// buffers of this unit, and nothing is allocated.
#pragma once

#include <cstdint>

namespace msgfile {

// The positions of a scan, as tfsline returns them.
enum TfsState : std::int16_t {
  kTfsIdle = 0,      // no scan, or the scan is over; tfsbuf empty
  kTfsStarted = 1,   // matching files exist, none visited yet
  kTfsNextFile = 2,  // a file is about to be visited; tfsbuf empty
  kTfsLine = 3,      // a file is open and tfsbuf holds its current line
  kTfsFileEnd = 4,   // the current file was read to its end and closed; tfsbuf empty
};

constexpr int kTfsLineMax = 128;  // longer lines come back in pieces of this size
constexpr int kTfsPathSize = 80;

// The current line, without its line end and trailing white space.
extern char tfsbuf[kTfsLineMax + 1];
// The value found by the last tfskey (the first non-blank after the keyword),
// or null.
extern char* tfsval;

// Starts a scan of the files matching wildcard (which may hold a drive, a
// directory and DOS wildcards); returns how many match (0: none, no scan).
int tfscan(const char* wildcard);
// One step of the scan; returns the new state (0 to 4).
int tfsline();
// 1 when the current line begins with keyword (letters in any case) and a
// value other than blanks follows it; sets tfsval either way.
int tfskey(const char* keyword);
// Moves the value of the last successful tfskey to the start of tfsbuf, so
// that a keyword of two parts can be matched in two steps.
void tfsshift();
// Ends a scan early, closing the file that is open.
void tfsstop();

// The file the scan is on (or was last on), and the line of it that tfsbuf
// holds, from 1 (0 before its first line); a line longer than kTfsLineMax
// keeps its number in every piece.
const char* tfspath();
int tfslineno();

// The first character of the file-name part of path: after the last '\\' or
// '/', else after the last ':', else the start.
const char* pathtail(const char* path);
char* pathtail(char* path);

// For tests: close what is open and return to the initial state.
void reset_tfscan();

}  // namespace msgfile
