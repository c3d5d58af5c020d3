// Reading a message source one option block at a time, and writing option
// texts back in the written form of the format.
//
// A block is: leading text (commentary), the option name (the last run of
// letters and digits before the opening brace), the first text in braces, the
// alternates of the further languages (commas, each optionally followed by a
// braced text), and the rest of the line that holds the type letter. Inside a
// text, '~' before '~', '}', '|' or ']' stands for that character alone, and
// every CR is dropped. Written back, each LF becomes CR LF and each '}' and '~'
// gets a '~' before it.
//
// Every piece is kept whole, however long: no byte of the user's file is lost
// because it is longer than the buffers the format was designed around. Where
// those buffers decide a meaning (the type letter is looked for in the first
// kRestCap characters of the rest of line), the meaning stays the same.
//
// The reader notes where each piece lies in the source; the writer (optwrite.h)
// copies the pieces from there, so memory does not depend on how long a piece
// is. Held as strings as well (opthold, on unless turned off) are the leading
// text, the first text, the whole rest of line and the tail, for readers that
// want the contents (the compiler tool, tests); the rewriter turns it off.
//
// The calls for one block run in this order: optnext, optalts, optrest, then
// opttype and the writes. loadlangs must have run before optbuf and optalts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dos/dosfile.h"

namespace msgsrc {

// The rest of line as far as the type letter rule looks at it.
constexpr std::size_t kRestCap = 128;
// An option name holds at most this many letters and digits.
constexpr std::size_t kNameCap = 8;

// The source every read below takes its bytes from (opened "rb" by the
// caller); path names it in the message of a read error.
void optsource(platform::DosFile* src, const char* path);

// Whether the pieces are also held as strings (see above); on by default.
// Returns the setting it replaces.
bool opthold(bool on);

// Sets up the reader: the table of alternate positions (one per configured
// language, at least one) and room for a text of size - 1 characters.
void optbuf(std::uint16_t size);
// The room optbuf made; 0 before the first call.
std::uint16_t optbufsize();

// Skips white space, counting the white characters since the last LF; returns
// the first other character, or platform::kEof.
int skipws();
// Reads the next block's leading text, option name and first text. 0 when no
// block is left; what stood after the last block is then opttail().
int optnext();
// Reads the alternates after the first text; returns the character that ended
// them (the first of the rest of line), or platform::kEof.
int optalts();
// Reads the rest of the line (CR and NUL dropped; the LF consumed).
void optrest();
// The type letter: the first non-blank character of the rest of line, or the
// first non-blank one after a leading parenthesised part; NUL if none.
char opttype();
// Loads the text of language slot j (0 the first text, 1 .. optslots() - 1 an
// alternate with a position) into the text buffer; 1 when it ended at its '}',
// 0 at the end of the file.
int optalt(platform::DosFile* f, int j);
// Reads one braced text whose '{' was just consumed into buf (or skips it
// when buf is null); 1 when it ended at its '}', 0 at the end of the file.
int rdtext(platform::DosFile* f, std::string* buf);
// Writes the text buffer in written form; a failed write ends the run.
void wrtext(platform::DosFile* f);
// Index of the start of the last word of s[0..len); 0 when s is empty or all
// white, or when its last word begins it.
std::size_t lastword(const char* s, std::size_t len);

// What the reader holds for the current block.
const std::string& optlead();  // leading text as kept (held only)
const char* optname();         // option name, up to kNameCap characters
// The rest of line (CR and NUL dropped): whole when held, else its first
// kRestCap characters.
const std::string& optrestline();
std::string& opttext();  // the text buffer
int optslots();          // 1 + the commas after the first text
// Source offset just after slot j's '{' (slot 0: the first text's), or 0 when
// slot j has no text.
long long optaltpos(int j);
// True when slot j's text, as the rewriter read it (not held), is already in
// written form: its bytes up to *end (the offset of its closing '}') are what
// writing it back puts out.
bool optaltsame(int j, long long* end);
// The record that followed the last block (no '{' in it), as the reader
// recorded it: indentation as blanks, then every byte to the end of the file
// (held only).
const std::string& opttail();

// Where the pieces of the current block lie in the source. The record is the
// indentation (column blanks) followed by the bytes from record_at; the leading
// text is its first lead_len characters, and after optnext returned 0 the
// whole record to the end of the file is the tail.
struct OptSpans {
  long long record_at = 0;
  std::size_t column = 0;
  std::size_t lead_len = 0;
  // The record's last word (the name in the normal layout): where it begins in
  // the source and its length.
  long long word_at = 0;
  std::size_t word_len = 0;
  long long rest_at = -1;  // the first byte of the rest of line; -1 when it is empty at the end
  bool rest_whole = true;  // optrestline() holds the whole rest of line
};
const OptSpans& optspans();
// The source and its name, as optsource set them.
platform::DosFile* optsrc();
const char* optsrcname();

// For tests: forget the source, the buffers and every piece.
void reset_optblock();

}  // namespace msgsrc
