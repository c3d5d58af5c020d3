#include "msgsrc/optwrite.h"

#include <algorithm>
#include <cstring>

#include "failure/fatal.h"
#include "msgsrc/optblock.h"
#include "msgsrc/textscan.h"

namespace msgsrc {

namespace {

constexpr std::size_t kToEnd = static_cast<std::size_t>(-1);

[[noreturn]] void cant_read() { failure::fatal("APPLYEM: CAN'T READ \"%s\"", optsrcname()); }

void seek_to(long long at) {
  if (platform::dos_fseek(optsrc(), at, 0) != 0) cant_read();
}

// The bytes the source's buffer holds from its position on, refilled when
// used up; 0 at the end of the file (a read error ends the run).
std::size_t peek(const unsigned char** p) {
  const std::size_t n = platform::dos_fpeekfill(optsrc(), p);
  if (n == 0 && platform::dos_ferror(optsrc())) cant_read();
  return n;
}

void skip(std::size_t n) { platform::dos_fskip(optsrc(), n); }

void put_text(Sink& out, const void* p, std::size_t n) {
  if (n != 0 && !out.put(out.ctx, static_cast<const char*>(p), n)) failure::fatal("Disk full!");
}

void put_blanks(Sink& out, std::size_t n) {
  static constexpr char kBlanks[] =
      "                                                                ";
  for (std::size_t k; n > 0; n -= k) {
    k = std::min(n, sizeof kBlanks - 1);
    wrpiece(out, kBlanks, k);
  }
}

// Copies n bytes (kToEnd: up to the end of the file) from the source's
// position as they stand, as a text or another piece.
void copy_raw(Sink& out, std::size_t n, bool text = false) {
  while (n > 0) {
    const unsigned char* p;
    const std::size_t got = peek(&p);
    if (got == 0) return;
    const std::size_t k = std::min(n, got);
    if (text) {
      put_text(out, p, k);
    } else {
      wrpiece(out, reinterpret_cast<const char*>(p), k);
    }
    skip(k);
    if (n != kToEnd) n -= k;
  }
}

// Puts out a '~' or CR that ended the source's buffer, now that the next byte
// d shows what it was; returns how many bytes of the new buffer it used (0 or
// 1).
std::size_t settle(Sink& out, unsigned char pending, unsigned char d) {
  if (pending == '\r') {
    if (d != '\n') return 0;  // a lone CR is dropped
    put_text(out, "\r\n", 2);
    return 1;
  }
  if (d == '~' || d == '}') {
    const char pair[2] = {'~', static_cast<char>(d)};
    put_text(out, pair, 2);
    return 1;
  }
  if (d == '|' || d == ']') {
    put_text(out, &d, 1);
    return 1;
  }
  put_text(out, "~~", 2);  // a plain tilde, doubled
  return 0;
}

}  // namespace

void wrpiece(Sink& out, const char* s, std::size_t n) {
  if (n != 0 && !out.put(out.ctx, s, n)) {
    failure::fatal("APPLYEM: CAN'T WRITE \"%s\"", out.name.c_str());
  }
}

void wrpiece(Sink& out, const char* s) { wrpiece(out, s, std::strlen(s)); }

void wrtext(Sink& out, const char* s, std::size_t n) {
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  std::size_t i = 0;
  while (i < n) {
    const std::size_t j = i + scan_for<'\n', '}', '~'>(p + i, n - i);
    put_text(out, p + i, j - i);
    if (j == n) break;
    const char pair[2] = {p[j] == '\n' ? '\r' : '~', static_cast<char>(p[j])};
    put_text(out, pair, 2);
    i = j + 1;
  }
}

int cptext(Sink& out, int j) {
  seek_to(optaltpos(j));
  long long end;
  if (optaltsame(j, &end)) {
    // The reader found the text in written form already: its bytes as they stand.
    copy_raw(out, static_cast<std::size_t>(end - optaltpos(j)), true);
    skip(1);
    return 1;
  }
  unsigned char pending = 0;  // a '~' or CR that ended the last buffer
  for (;;) {
    const unsigned char* p;
    const std::size_t n = peek(&p);
    if (n == 0) return 0;
    std::size_t i = 0;
    if (pending != 0) i = settle(out, pending, p[0]);
    pending = 0;
    // p[run..i) reads back and writes out as the same bytes.
    std::size_t run = i;
    for (;;) {
      i += scan_for<'}', '~', '\r', '\n'>(p + i, n - i);
      if (i == n) break;
      const unsigned char c = p[i];
      if (c == '}') {
        put_text(out, p + run, i - run);
        skip(i + 1);
        return 1;
      }
      if (c == '\n') {  // a lone LF: CR LF
        put_text(out, p + run, i - run);
        put_text(out, "\r\n", 2);
        run = ++i;
        continue;
      }
      if (i + 1 == n) {
        put_text(out, p + run, i - run);
        run = n;
        pending = c;
        break;
      }
      const unsigned char d = p[i + 1];
      if (c == '\r') {
        if (d == '\n') {
          i += 2;
        } else {  // a lone CR is dropped
          put_text(out, p + run, i - run);
          run = ++i;
        }
      } else if (d == '~' || d == '}') {
        i += 2;
      } else if (d == '|' || d == ']') {  // the tilde is dropped
        put_text(out, p + run, i - run);
        run = ++i;
        ++i;
      } else {
        // A plain tilde is doubled: the run so far goes out with it, and the
        // next run starts at the same tilde.
        put_text(out, p + run, i + 1 - run);
        run = i;
        ++i;
      }
    }
    put_text(out, p + run, n - run);
    skip(n);
  }
}

void wrlead(Sink& out) {
  const OptSpans& sp = optspans();
  if (sp.lead_len == 0) return;
  const std::size_t blanks = std::min(sp.lead_len, sp.column);
  put_blanks(out, blanks);
  seek_to(sp.record_at);
  copy_raw(out, sp.lead_len - blanks);
}

void wrname(Sink& out) {
  if (optname()[0] != '\0') {
    wrpiece(out, optname());
    return;
  }
  const OptSpans& sp = optspans();
  seek_to(sp.word_at);
  copy_raw(out, sp.word_len);
}

void wrrest(Sink& out) {
  const OptSpans& sp = optspans();
  if (sp.rest_whole) {
    wrpiece(out, optrestline().data(), optrestline().size());
    return;
  }
  if (sp.rest_at < 0) return;
  seek_to(sp.rest_at);
  for (;;) {
    const unsigned char* p;
    const std::size_t n = peek(&p);
    if (n == 0) return;
    const std::size_t i = scan_for<'\n', '\r', '\0'>(p, n);
    wrpiece(out, reinterpret_cast<const char*>(p), i);
    if (i < n && p[i] == '\n') return;
    skip(i < n ? i + 1 : n);
  }
}

void wrtail(Sink& out) {
  const OptSpans& sp = optspans();
  if (sp.record_at < 0) return;
  put_blanks(out, sp.column);
  seek_to(sp.record_at);
  copy_raw(out, kToEnd);
}

}  // namespace msgsrc
