// The reader of the terminal's answers (the cursor position report, the
// report of a DEC private mode) on arbitrary input bytes.
//
// Oracles: the reader never looks past the bytes it has; over the growing
// prefixes of the input its verdict is "more may come" for a while and then
// settles for good: no answer, or an answer of the same length and values
// however many bytes follow; "more may come" is never said of more bytes than
// the longest answer has; an answer's numbers are in their range.
//
// Input: the bytes the terminal sent.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "host.h"
#include "platform/terminal/terminal_reply.h"

namespace {

// ESC [ ? 99999 ; 99999 $ y
constexpr std::size_t kLongestReply = 16;

long scan_exact(const std::uint8_t* data, std::size_t n, platform::TermReply* reply) {
  // A copy of exactly n bytes, so that the sanitizer sees any read past them.
  std::unique_ptr<unsigned char[]> copy(new unsigned char[n == 0 ? 1 : n]);
  if (n > 0) std::memcpy(copy.get(), data, n);
  return platform::scan_reply(copy.get(), n, reply);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  long settled = -1;
  platform::TermReply first{};
  for (std::size_t n = 0; n <= size && n <= kLongestReply + 2; ++n) {
    platform::TermReply reply{};
    const long k = scan_exact(data, n, &reply);
    if (k < -1 || k > static_cast<long>(n)) fuzz::oracle_failed("a length outside the bytes");
    if (k == -1) {
      if (settled >= 0) fuzz::oracle_failed("more bytes unsettled a verdict");
      if (n >= kLongestReply) fuzz::oracle_failed("a partial answer longer than any answer");
      continue;
    }
    if (settled < 0) {
      settled = k;
      first = reply;
      if (k > 0 &&
          (reply.first < 0 || reply.first > 99999 || reply.second < 0 || reply.second > 99999)) {
        fuzz::oracle_failed("an answer's number out of range");
      }
      continue;
    }
    if (k != settled) fuzz::oracle_failed("more bytes changed the verdict");
    if (k > 0 &&
        (reply.kind != first.kind || reply.first != first.first || reply.second != first.second)) {
      fuzz::oracle_failed("more bytes changed the answer");
    }
  }
  return 0;
}
