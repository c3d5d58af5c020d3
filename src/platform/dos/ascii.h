// The ASCII letters and digits, the only ones DOS names and the message files
// know: case is folded for 'A'-'Z' and 'a'-'z' alone, whatever the locale.
// Every case-blind compare of the program goes through these.
#pragma once

#include <cstdint>

namespace platform {

// c with an ASCII capital made small; any other value as it is.
constexpr int ascii_lower(int c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// c with an ASCII small letter made capital; any other value as it is.
constexpr int ascii_upper(int c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

// An ASCII letter or digit.
constexpr bool ascii_alnum(int c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Each of the eight bytes of w as ascii_lower makes it, all at once: 0x80
// marks the bytes below 0x80 whose low seven bits are from 'A' to 'Z'.
constexpr std::uint64_t ascii_lower8(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  const std::uint64_t low = w & (0x7F * kOnes);
  const std::uint64_t from_a = low + (0x80 - 'A') * kOnes;
  const std::uint64_t past_z = low + (0x80 - 'Z' - 1) * kOnes;
  const std::uint64_t capitals = from_a & ~past_z & ~w & (0x80 * kOnes);
  return w | (capitals >> 2);
}

// The decimal digits of u at p, with no sign and no terminator; returns their
// end (at most 20 bytes). Heap-free, for the endings' records and the
// terminal's sequences alike.
constexpr char* ascii_decimal(char* p, unsigned long long u) {
  char digits[20] = {};
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  while (n > 0) *p++ = digits[--n];
  return p;
}

// The byte of a text as the folds above take it (0-255).
constexpr int ascii_byte(char c) { return static_cast<unsigned char>(c); }

// Whether two NUL-terminated texts are equal but for ASCII case.
constexpr bool ascii_equalci(const char* a, const char* b) {
  for (; *a != '\0'; ++a, ++b) {
    if (ascii_lower(ascii_byte(*a)) != ascii_lower(ascii_byte(*b))) return false;
  }
  return *b == '\0';
}

}  // namespace platform
