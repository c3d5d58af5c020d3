// Reading compiled message files (.MCV).
//
// A compiled file ends in a 16-byte trailer (little-endian): the offsets of the
// language-name block, the length table and the pointer array (4 bytes each),
// then the number of file languages and of messages (2 bytes each). Entry n of
// the pointer array is where the texts of message n begin, one per file
// language back to back; entry nmsgs is just past the last message. With more
// than one language the length table gives each text's length, message after
// message; with one, a length is the difference of two pointers. Every length
// counts the text's terminating NUL.
//
// Compiled files come from outside: every count, offset and length is checked
// against the file before it is used, and a file that lies ends the run with a
// message naming it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "failure/fatal.h"
#include "platform/dos/dosfile.h"

namespace msgfile {

// One open compiled file and its loaded index.
struct MsgFile {
  platform::DosFile* fp;
  std::int32_t* ptrs;    // nmsgs + 1 offsets
  std::uint16_t* lens;   // nlang x nmsgs lengths; null when nlang is 1 or less
  std::int16_t* lmap;    // configured language -> file language; null when the
                         // language table was not loaded at the open
  char* name;            // the path it was opened under; null until opened
  std::int16_t lastmsg;  // last message read, -1 before the first
  std::int32_t langoff, lenoff, ptroff;
  std::int16_t nlang, nmsgs;
  long long datalen;  // bytes before the trailer, where tables and texts lie
};

// The room of the shared text buffer; at least 2 for the cut marker.
void inimsg(std::uint16_t size);
// Opens a compiled file (under the MCVPATH directory unless the name carries
// its own drive or directory), loads its index and makes it current. Does not
// return on failure.
MsgFile* mcvopen(const char* name);
// The path mcvopen opens for name, MCVPATH read as it reads it.
std::string mcvpath(const char* name);
// Message msgno of the current file in the current language (or its fallback),
// in the shared buffer until the next read. A text longer than the buffer comes
// back cut, its last character replaced by '*'.
char* mcvtext(int msgno);
// Asks the current file to keep the texts from message msgno on in memory as
// the reading moves past them, as long as they take at most half of its
// buffer: a reader that comes back to msgno then reads none of those bytes
// from the file again. A message number outside the file asks for nothing.
void mcvkeep(int msgno);
// Where the text mcvtext read last lies: the current file and the byte the
// text begins at, for the summary line of an ending that text causes.
failure::FaultPlace mcvplace();
// Closes the file and frees the record; no reference to it remains. Null, or a
// record that was never opened, is ignored.
void mcvclose(MsgFile* mf);
// Makes a file current, remembering up to ten; mcvprev goes back one.
void mcvsetcur(MsgFile* mf);
void mcvprev();
// "MSG:<path>/<last message>" of the current file, cut to 29 characters; empty
// when no open file is current.
const char* mcvwhere();
// Positions the current file at the chosen text of msgno; the bytes to read.
std::uint16_t mcvseek(int msgno);
// Reads a NUL-terminated string of at most capacity - 1 characters; 1 when it
// was read whole (its NUL met), 0 at the end of the file or when cut.
int fgetsz(char* buf, int capacity, platform::DosFile* fp);

// The size (its NUL not counted) of the text of message msgno in file
// language lang (0 to nlang - 1) of the current file, as its index says,
// without reading it; 0 for an absent text. Does not return for a message
// number outside the file.
std::size_t mcvtextsize(int msgno, int lang);
// The names in the current file's language block, in file order, each cut to
// 15 characters; the run ends when the block cannot be read.
std::vector<std::string> mcvlangnames();

// The file language whose text the last mcvseek chose.
int mcvlang();
// The current file, or null.
MsgFile* mcvcur();

// For tests: closes every remembered file, frees the buffer, forgets MCVPATH.
void reset_mcv();

}  // namespace msgfile
