#include "platform/terminal/terminal_reply.h"

namespace platform {

namespace {

constexpr std::size_t kMaxDigits = 5;

// Reads the decimal number at bytes[*at..n); false when there is none or it
// is too long to be an answer's (leading zeros count).
bool number(const unsigned char* bytes, std::size_t n, std::size_t* at, int* value) {
  const std::size_t start = *at;
  *value = 0;
  while (*at < n && bytes[*at] >= '0' && bytes[*at] <= '9') {
    if (*at - start == kMaxDigits) return false;
    *value = *value * 10 + (bytes[*at] - '0');
    ++*at;
  }
  return *at > start;
}

}  // namespace

long scan_reply(const unsigned char* bytes, std::size_t n, TermReply* reply) {
  // The answers' grammar, one step per byte: ESC, '[', an optional '?', a
  // number, ';', a number, then 'R' (cursor, without '?') or "$y" (mode).
  std::size_t at = 0;
  if (at == n) return -1;
  if (bytes[at++] != 0x1B) return 0;
  if (at == n) return -1;
  if (bytes[at++] != '[') return 0;
  if (at == n) return -1;
  const bool mode = bytes[at] == '?';
  if (mode) ++at;
  int first = 0, second = 0;
  if (!number(bytes, n, &at, &first)) return at == n ? -1 : 0;
  if (at == n) return -1;
  if (bytes[at++] != ';') return 0;
  if (!number(bytes, n, &at, &second)) return at == n ? -1 : 0;
  if (at == n) return -1;
  if (mode) {
    if (bytes[at++] != '$') return 0;
    if (at == n) return -1;
  }
  if (bytes[at++] != (mode ? 'y' : 'R')) return 0;
  reply->kind = mode ? TermReply::kMode : TermReply::kCursor;
  reply->first = first;
  reply->second = second;
  return static_cast<long>(at);
}

}  // namespace platform
