#include "msgsrc/textgrammar.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace msgsrc {

namespace {

// The written form of one byte of a text: a CR is dropped (a text holds none),
// a line end is CR LF, '}' and '~' get a '~' before them.
inline void put_written(unsigned char c, char*& o) {
  if (c != '\r') o += written_form(c, o);
}

}  // namespace

std::size_t written_text(const char* text, std::size_t n, char* out) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  char* o = out;
  std::size_t i = 0;
#if defined(__SSE2__)
  // 16 bytes at a time, while 16 more follow them: the 16 are stored as they
  // stand, and each byte among them that the written form does not keep moves
  // the rest on, stored again from the text. A CR LF pair of the 16 is written
  // as it stands: a CR with its LF in the next 16 is dropped, and that LF
  // written as CR LF. Bytes never need more than 2 * n of room: o - out is at
  // most 2 * i, and a store ends before o + 48.
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i brace = _mm_set1_epi8('}');  // '~' is the byte after it
  const __m128i one = _mm_set1_epi8(1);
  const auto load = [&](std::size_t at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
  };
  const auto store = [](char* at, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v);
  };
  for (; n - i >= 32; i += 16) {
    const __m128i v = load(i);
    store(o, v);
    const __m128i crs = _mm_cmpeq_epi8(v, cr);
    const __m128i lfs = _mm_cmpeq_epi8(v, lf);
    // '}' and '~': the bytes that are at most 1 above '}'.
    const __m128i escs =
        _mm_cmpeq_epi8(_mm_subs_epu8(_mm_sub_epi8(v, brace), one), _mm_setzero_si128());
    unsigned m =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(crs, lfs), escs)));
    if (m == 0) {
      o += 16;
      continue;
    }
    const auto cr_bits = static_cast<unsigned>(_mm_movemask_epi8(crs));
    const auto lf_bits = static_cast<unsigned>(_mm_movemask_epi8(lfs));
    m &= ~((cr_bits & (lf_bits >> 1)) | (lf_bits & (cr_bits << 1)));  // CR LF pairs stay
    std::ptrdiff_t moved = 0;  // bytes the written form put in or left out so far
    for (; m != 0; m &= m - 1) {
      const auto k = static_cast<std::size_t>(std::countr_zero(m));
      char* at = o + static_cast<std::ptrdiff_t>(k) + moved;
      if (s[i + k] == '\r') {
        --moved;
        store(at, load(i + k + 1));
      } else {
        *at = s[i + k] == '\n' ? '\r' : '~';
        ++moved;
        store(at + 1, load(i + k));
      }
    }
    o += 16 + moved;
  }
#endif
  for (; i < n; ++i) put_written(s[i], o);
  return static_cast<std::size_t>(o - out);
}

}  // namespace msgsrc
