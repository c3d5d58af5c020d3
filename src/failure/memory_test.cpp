#include "failure/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/dos/testing_tempdir.h"
#include "platform/pc/keyboard.h"

namespace failure {
namespace {

TEST(MemoryTest, GetzmemClearsTheWholeBlock) {
  // Dirty a block first, so that the zeros are not the heap's by chance.
  void* dirty = getmem(4096);
  std::memset(dirty, 0xA5, 4096);
  std::free(dirty);
  auto* p = static_cast<unsigned char*>(getzmem(4096));
  for (int k = 0; k < 4096; ++k) ASSERT_EQ(p[k], 0) << k;
  std::free(p);
}

TEST(MemoryTest, DupstrCopiesTheTextAndItsNul) {
  static const std::string texts[] = {"", "MODINFO", std::string(70000, 'q') + "end"};
  for (const std::string& t : texts) {
    char* p = dupstr(t.c_str());
    // Texts past a 16-bit size are copied whole, not cut.
    EXPECT_EQ(std::strlen(p), t.size());
    EXPECT_EQ(std::string(p), t);
    EXPECT_NE(p, t.c_str());
    std::free(p);
  }
}

TEST(MemoryTest, ResizememKeepsTheSmallerOfTheTwoSizes) {
  static const struct {
    std::uint16_t oldsize, newsize;
  } cases[] = {{2048, 4096}, {4096, 2048}, {1, 1}, {65535, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.oldsize) + " -> " + std::to_string(c.newsize));
    auto* old = static_cast<unsigned char*>(getmem(c.oldsize));
    for (int k = 0; k < c.oldsize; ++k) old[k] = static_cast<unsigned char>(k * 7);
    auto* p = static_cast<unsigned char*>(resizemem(old, c.oldsize, c.newsize));
    const int keep = c.oldsize < c.newsize ? c.oldsize : c.newsize;
    for (int k = 0; k < keep; ++k) ASSERT_EQ(p[k], static_cast<unsigned char>(k * 7)) << k;
    // The whole new size is there (the sanitizer build checks each byte).
    std::memset(p, 0, c.newsize);
    std::free(p);
  }
  // No old block: a fresh block of the new size.
  void* p = resizemem(nullptr, 100, 16);
  std::memset(p, 1, 16);
  std::free(p);
  // An old block given with size 0 is released too (the sanitizer's leak
  // check would report it otherwise).
  void* q = resizemem(getmem(32), 0, 8);
  std::free(q);
}

using MemoryDeathTest = platform::testing_support::TempDirTest;

// The out-of-memory ending waits for a key; give it one.
void key_ready() {
  const std::uint16_t key = 0x1C0D;
  platform::push_keys_for_tests(&key, 1);
}

TEST_F(MemoryDeathTest, ZeroBytesTakeTheOutOfMemoryEnding) {
  EXPECT_EXIT(
      {
        key_ready();
        getzmem(0);
      },
      testing::ExitedWithCode(90), "There is not enough memory to continue\\.");
  EXPECT_EXIT(
      {
        key_ready();
        getmem(0);
      },
      testing::ExitedWithCode(90), "There is not enough memory to continue\\.");
  EXPECT_EXIT(
      {
        key_ready();
        resizemem(nullptr, 10, 0);
      },
      testing::ExitedWithCode(90), "There is not enough memory to continue\\.");
}

TEST_F(MemoryDeathTest, AFailedNewTakesTheOutOfMemoryEnding) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's operator new ends the run itself and never calls the handler.
  GTEST_SKIP() << "not reachable under the address sanitizer";
#else
  EXPECT_EXIT(
      {
        key_ready();
        install_new_handler();
        // More than any heap can give, but not a length error.
        volatile std::size_t huge = static_cast<std::size_t>(-1) / 4;
        char* p = new char[huge];
        p[0] = 1;
      },
      testing::ExitedWithCode(90), "There is not enough memory to continue\\.");
#endif
}

}  // namespace
}  // namespace failure
