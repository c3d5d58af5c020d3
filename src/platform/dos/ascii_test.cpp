#include "platform/dos/ascii.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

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

}  // namespace
}  // namespace platform
