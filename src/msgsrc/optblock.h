// Reading a message source one option block at a time.
//
// A block is: leading text (commentary), the option name (the last run of
// letters and digits before the opening brace), the first text in braces, the
// alternates of the further languages (commas, each optionally followed by a
// braced text), and the rest of the line that holds the type letter. The rules
// inside a text are msgsrc/textgrammar.h's.
//
// Every piece is kept whole, however long: no byte of the user's file is lost
// because it is longer than the buffers the format was designed around. Where
// those buffers decide a meaning (the type letter is looked for in the first
// kRestCap characters of the rest of line), the meaning stays the same.
//
// The reader notes where each piece lies in the source; the writer (optwrite.h)
// copies the pieces from there, so memory does not depend on how long a piece
// is. A reader that holds its pieces (the default) also keeps the leading
// text, the first text, the whole rest of line and the tail as strings, for
// readers that want the contents (the compiler tool, tests); the rewriter
// does not hold them.
//
// The calls for one block run in this order: next, alts, rest, then type and
// the writes. loadlangs must have run before a reader is made.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dosfile.h"

namespace msgsrc {

// The rest of line as far as the type letter rule looks at it.
constexpr std::size_t kRestCap = 128;
// An option name holds at most this many letters and digits.
constexpr std::size_t kNameCap = 8;

// Where the pieces of the current block lie in the source. The record is the
// indentation (column blanks) followed by the bytes from record_at; the leading
// text is its first lead_len characters, and after next() returned false the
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
  bool rest_whole = true;  // restline() holds the whole rest of line
};

class BlockReader {
 public:
  // A failed read of the source ends the run through this, named by the
  // reader's owner (it knows what the source is to the user).
  using ReadFailure = void (*)(const std::string& path);

  // Reads src (opened "rb" by the caller, who closes it); path names it.
  BlockReader(platform::DosFile* src, std::string path, ReadFailure cant_read, bool hold = true);

  // Reads the next block's leading text, option name and first text; false
  // when no block is left (what stood after the last block is then tail()).
  bool next();
  // Reads the alternates after the first text; returns the character that
  // ended them (the first of the rest of line), or platform::kEof.
  int alts();
  // Reads the rest of the line (CR and NUL dropped; the LF consumed).
  void rest();
  // The type letter: the first non-blank character of the rest of line, or the
  // first non-blank one after a leading parenthesised part; NUL if none.
  char type() const;
  // Loads the text of slot j (0 the first text, 1 .. slots() - 1 an alternate
  // with a position) into text(), by seeking; false when it did not end at
  // its '}'.
  bool load(int j);
  // The text of every slot, none where a slot has no text; the source is left
  // where it was (after rest(): where the block's line ended).
  std::vector<std::optional<std::string>> slot_texts();

  const std::string& lead() const { return lead_; }  // as kept (held only)
  const char* name() const { return name_; }         // up to kNameCap characters
  // The rest of line (CR and NUL dropped): whole when held, else its first
  // kRestCap characters.
  const std::string& restline() const { return rest_; }
  const std::string& text() const { return text_; }
  int slots() const { return slots_; }  // 1 + the commas after the first text
  // Source offset just after slot j's '{' (slot 0: the first text's), or 0
  // when slot j has no text.
  long long altpos(int j) const;
  // True when slot j's text, as a reader that does not hold read it, is
  // already in written form: its bytes up to *end (the offset of its closing
  // '}') are what writing it back puts out.
  bool altsame(int j, long long* end) const;
  // The record that followed the last block (no '{' in it): indentation as
  // blanks, then every byte to the end of the file (held only).
  const std::string& tail() const { return tail_; }
  const OptSpans& spans() const { return spans_; }
  platform::DosFile* src() const { return src_; }
  const std::string& path() const { return path_; }
  // The line (from 1) the reader has reached in the source, for the summary
  // of a format error: the line feeds it passed, counted as they go by (a
  // text loaded again by load() is not counted twice).
  long line() const { return line_; }
  // Seeks the source to at; a failure ends the run as a failed read.
  void seek(long long at);
  // Ends the run when the source's last read failed (an end of the file that
  // is really an error must not pass for the end).
  void check_read();
  // Ends the run as a failed read of the source.
  void read_failed() const { cant_read_(path_); }
  // The source offset of the closing '}' of slot j's text (read or skipped
  // for this block), when altpos(j) is not 0.
  long long textend(int j) const { return slot_[static_cast<std::size_t>(j)].end; }
  // The bytes of the source's buffer from its position on, refilled when used
  // up; 0 only at the end of the file (a read error ends the run).
  std::size_t peek(const unsigned char** p);

 private:
  struct Slot {
    long long pos = 0;  // just after its '{'; 0 for none
    long long end = 0;  // its closing '}'
    bool same = false;  // already in written form (when not held)
  };

  int getch();
  int skipws();
  // A format error: the screen and the crash log keep their text (which says
  // "in the .MSG file"); the summary line names the file and the line.
  [[noreturn]] void no_closing_brace(long line) const;
  // Reads the text of slot j whose '{' was just consumed: into text() when
  // held (slot 0) or when loading, else skipped, noting its end and form.
  bool read_text(int j, bool into_text);

  platform::DosFile* src_;
  std::string path_;
  ReadFailure cant_read_;
  bool hold_;
  std::size_t column_ = 0;  // white characters skipped since the last LF
  std::string record_;      // everything from the indentation up to the '{'
  std::string lead_;
  char name_[kNameCap + 1] = {};
  std::string rest_;
  std::string text_;
  int slots_ = 0;
  std::vector<Slot> slot_;       // index = language slot
  int ending_ = platform::kEof;  // the character that ended the alternates
  std::string tail_;
  OptSpans spans_;
  long line_ = 1;
};

// Index of the start of the last word of s[0..len); 0 when s is empty or all
// white, or when its last word begins it.
std::size_t lastword(const char* s, std::size_t len);

}  // namespace msgsrc
