#include "platform/dos/ascii.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>

namespace platform {
namespace {

// Every byte value in every place of the word, among other bytes of any value.
TEST(AsciiTest, EightBytesLoweredAsOneByOne) {
  std::mt19937_64 rng(8);
  for (int place = 0; place < 8; ++place) {
    for (int b = 0; b < 256; ++b) {
      const std::uint64_t shift = 8 * static_cast<std::uint64_t>(place);
      const std::uint64_t w =
          (rng() & ~(std::uint64_t{0xFF} << shift)) | (static_cast<std::uint64_t>(b) << shift);
      std::uint64_t want = 0;
      for (int k = 0; k < 8; ++k) {
        want |= static_cast<std::uint64_t>(ascii_lower(static_cast<int>((w >> (8 * k)) & 0xFF)))
                << (8 * k);
      }
      ASSERT_EQ(ascii_lower8(w), want) << std::hex << w;
    }
  }
}

// The ends of the range, and a carry through every digit.
TEST(AsciiTest, DecimalDigitsWrittenWithNothingAfterThem) {
  const struct {
    unsigned long long u;
    const char* digits;
  } cases[] = {{0, "0"},
               {9, "9"},
               {10, "10"},
               {999999, "999999"},
               {18446744073709551615u, "18446744073709551615"}};
  for (const auto& c : cases) {
    char buf[24];
    std::fill(std::begin(buf), std::end(buf), '#');
    char* end = ascii_decimal(buf, c.u);
    EXPECT_EQ(std::string(buf, end), c.digits);
    EXPECT_EQ(*end, '#');
  }
}

}  // namespace
}  // namespace platform
