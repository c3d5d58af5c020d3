#include "msgsrc/optwrite.h"

#include <algorithm>
#include <cstring>

#include "failure/fatal.h"
#include "msgsrc/textgrammar.h"

namespace msgsrc {

namespace {

constexpr std::size_t kToEnd = static_cast<std::size_t>(-1);

}  // namespace

void BlockWriter::refused(bool in_text) const {
  if (in_text) failure::fatal("Disk full!");
  failure::fatal("APPLYEM: CAN'T WRITE \"%s\"", sink_name(out_).c_str());
}

void BlockWriter::put_text(const void* p, std::size_t n) {
  if (n == 0) return;
  if (!out_.put(out_.ctx, static_cast<const char*>(p), n)) refused(true);
  written_ += static_cast<long long>(n);
}

void BlockWriter::put_blanks(std::size_t n) {
  static constexpr char kBlanks[] =
      "                                                                ";
  for (std::size_t k; n > 0; n -= k) {
    k = std::min(n, sizeof kBlanks - 1);
    piece(kBlanks, k);
  }
}

// Copies n bytes (kToEnd: up to the end of the file) from the source's
// position as they stand, as a text or another piece.
void BlockWriter::copy_raw(std::size_t n, bool text) {
  while (n > 0) {
    const unsigned char* p;
    const std::size_t got = in_.peek(&p);
    if (got == 0) return;
    const std::size_t k = std::min(n, got);
    if (text) {
      put_text(p, k);
    } else {
      piece(reinterpret_cast<const char*>(p), k);
    }
    platform::dos_fskip(in_.src(), k);
    if (n != kToEnd) n -= k;
  }
}

void BlockWriter::piece(const char* s, std::size_t n) {
  if (n == 0) return;
  if (!out_.put(out_.ctx, s, n)) refused(false);
  written_ += static_cast<long long>(n);
}

void BlockWriter::piece(const char* s) { piece(s, std::strlen(s)); }

void BlockWriter::text(const char* s, std::size_t n) {
  // The written form goes out a buffer at a time, not a put per escape.
  char buf[4096];
  for (std::size_t k; n > 0; s += k, n -= k) {
    k = std::min(n, sizeof buf / 2);
    put_text(buf, written_text(s, k, buf));
  }
}

bool BlockWriter::copy_text(int j) {
  in_.seek(in_.altpos(j));
  long long end;
  if (in_.altsame(j, &end)) {
    // The reader found the text in written form already: its bytes as they stand.
    copy_raw(static_cast<std::size_t>(end - in_.altpos(j)), true);
    platform::dos_fskip(in_.src(), 1);
    return true;
  }
  // What the text stands for, written back.
  struct Rewrite {
    BlockWriter& w;
    void plain(const unsigned char* p, std::size_t n) { w.put_text(p, n); }
    void step(const TextStep& s) {
      if (s.out < 0) return;
      char form[2];
      w.put_text(form, written_form(static_cast<unsigned char>(s.out), form));
    }
  } v{*this};
  if (walk_text(in_.src(), v)) return true;
  in_.check_read();
  return false;
}

void BlockWriter::lead() {
  const OptSpans& sp = in_.spans();
  if (sp.lead_len == 0) return;
  const std::size_t blanks = std::min(sp.lead_len, sp.column);
  put_blanks(blanks);
  in_.seek(sp.record_at);
  copy_raw(sp.lead_len - blanks);
}

void BlockWriter::name() {
  if (in_.name()[0] != '\0') {
    piece(in_.name());
    return;
  }
  const OptSpans& sp = in_.spans();
  in_.seek(sp.word_at);
  copy_raw(sp.word_len);
}

void BlockWriter::rest() {
  const OptSpans& sp = in_.spans();
  if (sp.rest_whole) {
    piece(in_.restline().data(), in_.restline().size());
    return;
  }
  if (sp.rest_at < 0) return;
  in_.seek(sp.rest_at);
  for (;;) {
    const unsigned char* p;
    const std::size_t n = in_.peek(&p);
    if (n == 0) return;
    const std::size_t i = scan_for<'\n', '\r', '\0'>(p, n);
    piece(reinterpret_cast<const char*>(p), i);
    if (i < n && p[i] == '\n') return;
    platform::dos_fskip(in_.src(), i < n ? i + 1 : n);
  }
}

void BlockWriter::tail() {
  const OptSpans& sp = in_.spans();
  if (sp.record_at < 0) return;
  put_blanks(sp.column);
  in_.seek(sp.record_at);
  copy_raw(kToEnd);
}

long long BlockWriter::copy_run(long long at, long long n) {
  if (n <= 0) return -1;
  in_.seek(at);
  const long long got = out_.copy(out_.ctx, in_.src(), n);
  written_ += got;
  if (got == n) return -1;
  // The source ended before the bytes it was written with did: a read that
  // failed all the same.
  if (platform::dos_ferror(in_.src()) || platform::dos_feof(in_.src())) in_.read_failed();
  return at + got;
}

}  // namespace msgsrc
