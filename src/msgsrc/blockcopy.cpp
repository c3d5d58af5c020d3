#include "msgsrc/blockcopy.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "msgsrc/applyem.h"
#include "msgsrc/changes.h"
#include "msgsrc/preview.h"

namespace msgsrc {

namespace {

static_assert(sizeof(Layout::Block::name) == 8, "findcnf8 takes a name as the layout keeps it");

// The text that the written form s[0..n) of a queued value stands for: it is
// this program's own, so each CR begins a line end and each '~' an escape.
std::string text_of(const char* s, std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) {
    if (s[i] == '\r') continue;
    if (s[i] == '~') ++i;
    text.push_back(s[i]);
  }
  return text;
}

// The queued value in place of the first text: a whole new text for types 'T'
// and 'S'; for any other type the old text up to its last word stays (a label
// before a number) and the value takes the last word's place. The value is
// queued in written form, so it goes out as it stands; the old text is read
// only where a part of it stays, or for the dry run's record.
void write_changed_text(BlockReader& in, BlockWriter& out, int k) {
  std::size_t size = 0;
  const char* value = cnfwritten(k, &size);
  const char type = in.type();
  const bool whole = type == 'T' || type == 'S';
  const bool noted = notes_text_changes();
  if (whole && !noted) {
    out.text_written(value, size);
    return;
  }
  if (!in.load(0)) cant_read(in.path());
  const std::string& old_text = in.text();
  const std::size_t kept = whole ? 0 : lastword(old_text.data(), old_text.size());
  if (noted) {
    const std::string text = old_text.substr(0, kept) + text_of(value, size);
    if (text != old_text) note_text_change(in.name(), old_text, text);
  }
  out.text(old_text.data(), kept);
  out.text_written(value, size);
}

void copy_block(BlockReader& in, BlockWriter& out) {
  in.alts();
  in.rest();
  const long long resume = platform::dos_ftell(in.src());

  out.lead();
  out.piece("\r\n");
  out.name();
  out.piece(" {");
  const int k = findcnf(in.name());
  if (k >= 0) {
    write_changed_text(in, out, k);
  } else if (!out.copy_text(0)) {
    cant_read(in.path());
  }
  out.piece("}");
  for (int j = 1; j < in.slots(); ++j) {
    out.piece(",");
    if (in.altpos(j) == 0) continue;
    out.piece("{");
    if (!out.copy_text(j)) cant_read(in.path());
    out.piece("}");
  }
  // A rest that begins with ',' or '{' stood behind a CR or NUL, which ended
  // the alternates and was dropped; written straight after them it would join
  // them on the next read. One CR, dropped again by the reader, keeps it apart.
  const std::string& rest = in.restline();
  if (!rest.empty() && (rest.front() == ',' || rest.front() == '{')) out.piece("\r");
  out.rest();
  out.piece("\r\n\r\n");
  in.seek(resume);
}

// Copies block j (its name noted) and notes its length.
void copy_noted(BlockReader& in, BlockWriter& out, Layout* laid, std::size_t j) {
  const long long start = out.written();
  copy_block(in, out);
  if (laid == nullptr) return;
  if (j == laid->blocks.size()) {
    laid->blocks.emplace_back();
    std::memcpy(laid->blocks[j].name, in.name(), std::strlen(in.name()));
  }
  const long long len = out.written() - start;
  laid->blocks[j].len = static_cast<std::uint32_t>(len);
  if (len > UINT32_MAX) laid->whole = false;
}

// Whether the byte at offset at lies in a text (a first text or an
// alternate, between its braces) of the blocks from block i on, the first
// of them at offset from: the writer that put it there would have said
// "Disk full!" for its refusal.
bool in_text(BlockReader& in, const Layout& laid, std::size_t i, long long from, long long at) {
  for (; i < laid.blocks.size(); from += laid.blocks[i++].len) {
    if (at >= from + laid.blocks[i].len) continue;
    in.seek(from);
    if (!in.next()) return false;
    in.alts();
    for (int j = 0; j < in.slots(); ++j) {
      if (in.altpos(j) != 0 && in.altpos(j) <= at && at < in.textend(j)) return true;
    }
    return false;
  }
  return false;  // the text after the last block
}

}  // namespace

void copy_parsed(BlockReader& in, BlockWriter& out, Layout* laid) {
  if (laid != nullptr) *laid = Layout{};
  for (std::size_t j = 0; in.next(); ++j) copy_noted(in, out, laid, j);
  // Text after the last block, as the reader recorded it.
  out.tail();
  if (laid != nullptr) laid->size = out.written();
}

void copy_kept(BlockReader& in, BlockWriter& out, Layout* laid) {
  std::deque<Layout::Block>& blocks = laid->blocks;
  long long at = 0;  // where block i begins in the source
  for (std::size_t i = 0;;) {
    // Blocks i .. j - 1 stay as they are; block j (if any) has a change.
    std::size_t j = i;
    long long to = at;
    for (auto b = blocks.cbegin() + static_cast<std::ptrdiff_t>(i);
         b != blocks.cend() && findcnf8(b->name) < 0; ++b, ++j) {
      to += b->len;
    }
    if (j == blocks.size()) to = laid->size;  // and the text after the last block
    const long long kept_out = out.copy_run(at, to - at);
    if (kept_out >= 0) out.refused(in_text(in, *laid, i, at, kept_out));
    if (j == blocks.size()) break;
    in.seek(to);
    if (!in.next() || std::strncmp(in.name(), blocks[j].name, kNameCap) != 0) {
      cant_read(in.path());  // not the bytes this run wrote after all
    }
    at = to + blocks[j].len;
    copy_noted(in, out, laid, j);
    i = j + 1;
  }
  laid->size = out.written();
}

}  // namespace msgsrc
