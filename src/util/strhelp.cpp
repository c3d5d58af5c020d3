// Text tests and trims.
#include "util/strhelp.h"

#include <cstring>

#include "platform/dos/ascii.h"

namespace util {
namespace {

int fold(char c) { return platform::ascii_lower(platform::ascii_byte(c)); }

// The cast keeps bytes from 0x80 up from turning negative where char is signed.
bool is_trimmed(char c) { return is_white(static_cast<unsigned char>(c)) || c == '\x1A'; }

}  // namespace

int equalci(const char* a, const char* b) { return platform::ascii_equalci(a, b) ? 1 : 0; }

int prefixci(const char* p, const char* s) {
  // A shorter s ends the loop at its own NUL, which differs from the letter in p; an empty p
  // matches.
  for (; *p != '\0'; ++p, ++s) {
    if (fold(*p) != fold(*s)) return 0;
  }
  return 1;
}

int containsci(const char* p, const char* s) {
  const std::size_t lp = std::strlen(p);
  const std::size_t ls = std::strlen(s);
  // Sizes are unsigned, so a longer p would make ls - lp wrap below.
  if (lp > ls) return 0;
  for (std::size_t at = 0; at <= ls - lp; ++at) {
    if (prefixci(p, s + at)) return 1;
  }
  return 0;
}

const char* skipsp(const char* s) {
  while (*s == ' ') ++s;
  return s;
}

char* skipsp(char* s) {
  while (*s == ' ') ++s;
  return s;
}

// Cuts from the end only, so inner blanks stay; text made wholly of trimmed characters gives 0.
int textlen(const char* s) {
  std::size_t n = std::strlen(s);
  while (n > 0 && is_trimmed(s[n - 1])) --n;
  return static_cast<int>(n);
}

char* trimend(char* s) {
  s[textlen(s)] = '\0';
  return s;
}

int trimcount(char* s) {
  const std::size_t full = std::strlen(s);
  const int kept = textlen(s);
  s[kept] = '\0';
  return static_cast<int>(full - static_cast<std::size_t>(kept));
}

char* boundcpy(char* d, const char* s, int n) {
  if (n <= 0) return d;
  const auto cap = static_cast<std::size_t>(n - 1);
  const void* end = std::memchr(s, '\0', cap);  // stops at the first NUL
  const std::size_t k = end != nullptr ? static_cast<const char*>(end) - s : cap;
  std::memcpy(d, s, k);
  // Fills all n bytes: with n = 4, "abcdef" leaves "abc" and one NUL, "a" leaves three NULs after
  // it.
  std::memset(d + k, '\0', static_cast<std::size_t>(n) - k);
  return d;
}

}  // namespace util
