#include "msgsrc/blockcopy.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "msgsrc/applyem.h"
#include "msgsrc/changes.h"
#include "msgsrc/preview.h"

namespace msgsrc {

namespace {

// The queued value in place of the first text: a whole new text for types 'T'
// and 'S'; for any other type the old text up to its last word stays (a label
// before a number) and the value takes the last word's place. Only a changed
// text is held; every other one is copied from the source.
void write_changed_text(BlockReader& in, BlockWriter& out, const char* value) {
  if (!in.load(0)) cant_read(in.path());
  const std::string old_text = in.text();
  std::string text;
  const char type = in.type();
  if (type != 'T' && type != 'S')
    text.assign(old_text, 0, lastword(old_text.data(), old_text.size()));
  // The reader never holds a CR, so neither does a substituted text.
  for (const char* p = value; *p != '\0';) {
    const char* cr = std::strchr(p, '\r');
    const char* end = cr != nullptr ? cr : p + std::strlen(p);
    text.append(p, end);
    p = cr != nullptr ? cr + 1 : end;
  }
  if (text != old_text) note_text_change(in.name(), old_text, text);
  out.text(text.data(), text.size());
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
    write_changed_text(in, out, cnfvalue(k));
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

struct Name {
  char s[kNameCap + 1] = {};
};

Name name_of(const Layout::Block& b) {
  Name n;
  std::memcpy(n.s, b.name, kNameCap);
  return n;
}

void note_block(Layout* laid, long long at, const char* name) {
  if (laid == nullptr) return;
  Layout::Block b;
  b.at = at;
  std::memcpy(b.name, name, std::min(std::strlen(name), kNameCap));
  laid->blocks.push_back(b);
}

// Whether the byte at offset at of a file laid out as was lies in a text (a
// first text or an alternate, between its braces): the writer that put it
// there would have said "Disk full!" for its refusal.
bool in_text(BlockReader& in, const Layout& was, long long at) {
  if (at >= was.tail_at) return false;
  const auto after =
      std::upper_bound(was.blocks.begin(), was.blocks.end(), at,
                       [](long long pos, const Layout::Block& b) { return pos < b.at; });
  if (after == was.blocks.begin()) return false;
  in.seek((after - 1)->at);
  if (!in.next()) return false;
  in.alts();
  for (int j = 0; j < in.slots(); ++j) {
    if (in.altpos(j) != 0 && in.altpos(j) <= at && at < in.textend(j)) return true;
  }
  return false;
}

void copy_run(BlockReader& in, BlockWriter& out, const Layout& was, long long at, long long n) {
  const long long kept_out = out.copy_run(at, n);
  if (kept_out >= 0) out.refused(in_text(in, was, kept_out));
}

}  // namespace

void copy_parsed(BlockReader& in, BlockWriter& out, Layout* laid) {
  while (in.next()) {
    note_block(laid, out.written(), in.name());
    copy_block(in, out);
  }
  // Text after the last block, as the reader recorded it.
  if (laid != nullptr) laid->tail_at = out.written();
  out.tail();
  if (laid != nullptr) laid->size = out.written();
}

void copy_kept(BlockReader& in, BlockWriter& out, const Layout& was, Layout* laid) {
  const std::vector<Layout::Block>& blocks = was.blocks;
  if (laid != nullptr) laid->blocks.reserve(blocks.size());
  std::size_t i = 0;
  for (;;) {
    // Blocks i .. j - 1 stay as they are; block j (if any) has a change.
    std::size_t j = i;
    while (j < blocks.size() && findcnf(name_of(blocks[j]).s) < 0) ++j;
    const long long from = i < blocks.size() ? blocks[i].at : was.tail_at;
    const long long to = j < blocks.size() ? blocks[j].at : was.tail_at;
    for (std::size_t k = i; k < j; ++k) {
      note_block(laid, out.written() + (blocks[k].at - from), name_of(blocks[k]).s);
    }
    copy_run(in, out, was, from, to - from);
    if (j == blocks.size()) break;
    in.seek(blocks[j].at);
    if (!in.next() || std::strncmp(in.name(), blocks[j].name, kNameCap) != 0) {
      cant_read(in.path());  // not the bytes this run wrote after all
    }
    note_block(laid, out.written(), in.name());
    copy_block(in, out);
    i = j + 1;
  }
  if (laid != nullptr) laid->tail_at = out.written();
  copy_run(in, out, was, was.tail_at, was.size - was.tail_at);
  if (laid != nullptr) laid->size = out.written();
}

}  // namespace msgsrc
