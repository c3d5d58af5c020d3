// Finding the few bytes that the message source format gives a meaning, 16
// bytes at a time: texts are mostly bytes that need no rule.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace msgsrc {

// Index of the first byte of p[0..n) that is one of the given bytes; n when
// there is none.
template <unsigned char... Set>
std::size_t scan_for(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    __m128i hit = _mm_setzero_si128();
    ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(Set))))), ...);
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(mask));
  }
#else
  // A word holds one of the bytes when one of its XORs has a zero byte.
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    std::uint64_t any = 0;
    ((any |= ((w ^ (kOnes * Set)) - kOnes) & ~(w ^ (kOnes * Set))), ...);
    if (any & kHighs) break;
  }
#endif
  while (i < n && ((p[i] != Set) && ...)) ++i;
  return i;
}

// Bit k set where p[k] (k < 64) is one of the given bytes.
template <unsigned char... Set>
std::uint64_t mask64(const unsigned char* p) {
  std::uint64_t m = 0;
#if defined(__SSE2__)
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    __m128i hit = _mm_setzero_si128();
    ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(Set))))), ...);
    m |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hit))) << (16 * k);
  }
#else
  for (int k = 0; k < 64; ++k) {
    if (((p[k] == Set) || ...)) m |= std::uint64_t{1} << k;
  }
#endif
  return m;
}

}  // namespace msgsrc
