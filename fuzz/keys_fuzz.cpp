// The terminal key decoder on arbitrary input byte streams, read the way the
// terminal presenter reads them: the bytes come in reads of any size, a
// sequence cut short waits for more, and only the end of the input (the wait
// running out) makes the decoder take what it has.
//
// Oracles: the decoder never takes more bytes than it has and always takes
// some once no more are coming (so a read never hangs); the keys do not depend
// on how the bytes were split into reads; every key is one the PC keyboard
// gives: a character with the scan code of a key of the main block, a
// character of the upper half with no scan code, or an extended key (character
// 0) of the main block, the function keys or the cursor block.
//
// Input: a count n, n read sizes, then the bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host.h"
#include "platform/pc/keymap.h"

namespace {

bool in(int v, int lo, int hi) { return v >= lo && v <= hi; }

bool pc_key(std::uint16_t key) {
  const int scan = key >> 8;
  const int ch = key & 0xFF;
  if (ch >= 0x80) return scan == 0;
  if (ch != 0) return in(scan, 0x01, 0x39);
  // Extended keys: Alt with the main block, the function keys with their
  // Shift, Ctrl and Alt forms, the cursor block with Ctrl and Alt, Alt with
  // the digit row, F11 and F12, Alt-Tab.
  return in(scan, 0x01, 0x39) || in(scan, 0x3B, 0x44) || in(scan, 0x47, 0x53) ||
         in(scan, 0x54, 0x71) || in(scan, 0x73, 0x93) || in(scan, 0x97, 0xA3) || scan == 0xA5;
}

std::vector<std::uint16_t> decode_all(const std::string& bytes,
                                      const std::vector<std::size_t>& reads) {
  std::vector<std::uint16_t> keys;
  std::string buf;
  std::size_t at = 0;
  std::size_t next_read = 0;
  auto read_more = [&] {
    if (at == bytes.size()) return false;
    std::size_t n = next_read < reads.size() ? reads[next_read++] : bytes.size() - at;
    if (n == 0 || n > bytes.size() - at) n = bytes.size() - at;
    buf.append(bytes, at, n);
    at += n;
    return true;
  };
  for (;;) {
    if (buf.empty() && !read_more()) return keys;
    const auto* p = reinterpret_cast<const unsigned char*>(buf.data());
    platform::KeyDecode d = platform::decode_key(p, buf.size(), false);
    if (d.length == 0) {
      if (read_more()) continue;
      d = platform::decode_key(p, buf.size(), true);
      if (d.length == 0) fuzz::oracle_failed("no progress at the end of the input");
    }
    if (d.length > buf.size()) fuzz::oracle_failed("took more bytes than it had");
    if (d.key != 0) {
      if (!pc_key(d.key)) fuzz::oracle_failed("no PC key: " + std::to_string(d.key));
      keys.push_back(d.key);
    }
    buf.erase(0, d.length);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  std::vector<std::size_t> reads;
  for (int n = in.byte() % 16; n > 0; --n) reads.push_back(in.byte());
  const std::string bytes(in.rest());
  if (decode_all(bytes, reads) != decode_all(bytes, {})) {
    fuzz::oracle_failed("the keys depend on how the input was split into reads");
  }
  return 0;
}
