/*
 * Drives the BIOS key calls with a file put in place of standard input, with pushed keys, or with
 * both. input() swaps the descriptor and TearDown() puts the saved one back. The module's queue
 * and its end-of-input mark are shared by all tests, so each test must leave them reset for the
 * next.
 */
#include "platform/pc/keyboard.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/dos/testing_tempdir.h"
#include "platform/pc/display.h"
#include "platform/pc/presenter.h"

namespace platform {
namespace {

// Standard input taken from a file for the length of a test.
class KeyboardTest : public testing_support::TempDirTest {
 protected:
  void TearDown() override {
    if (saved_stdin_ >= 0) {
      ::dup2(saved_stdin_, STDIN_FILENO);
      ::close(saved_stdin_);
    }
    // Also clears input_ended; otherwise the next test would get 0 for each real read.
    reset_keyboard();
    TempDirTest::TearDown();
  }
  void input(const std::string& bytes) {
    put("keys.in", bytes);
    saved_stdin_ = ::dup(STDIN_FILENO);
    const int fd = ::open("keys.in", O_RDONLY);
    ASSERT_GE(fd, 0);
    ::dup2(fd, STDIN_FILENO);
    ::close(fd);
  }
  // Stays -1 in a test that never calls input(), and TearDown() then leaves the descriptor alone.
  int saved_stdin_ = -1;
};

TEST_F(KeyboardTest, BytesOfInputBecomeBiosKeys) {
  // The explicit length counts the 14 bytes of the literal; the NUL is appended apart as the 15th
  // key.
  input(std::string("aA\n\x1B\x08\t1 ?\x01\x1A\x1F\x7F\xE9", 14) + std::string(1, '\0'));
  // A file is no terminal, so 7Fh keeps its own code (0E7F, not 0E08). LF becomes Enter, 1C0D, and
  // NUL gives 0300, which stays distinct from the 0 that marks the end of input.
  static const std::uint16_t want[] = {0x1E61, 0x1E41, 0x1C0D, 0x011B, 0x0E08,
                                       0x0F09, 0x0231, 0x3920, 0x353F, 0x1E01,
                                       0x2C1A, 0x0C1F, 0x0E7F, 0x00E9, 0x0300};
  for (std::uint16_t k : want) EXPECT_EQ(bios_readkey(), k);
  // The end of input answers at once, every time.
  EXPECT_EQ(bios_readkey(), 0);
  EXPECT_EQ(bios_readkey(), 0);
  EXPECT_FALSE(bios_keyready());
}

TEST_F(KeyboardTest, KeyReadyHoldsTheKeyItSaw) {
  input("xy");
  EXPECT_TRUE(bios_keyready());
  // The second call finds x in the queue and reads nothing, so y is still in the file for the
  // second bios_readkey().
  EXPECT_TRUE(bios_keyready());
  EXPECT_EQ(bios_readkey(), 0x2D78);
  EXPECT_EQ(bios_readkey(), 0x1579);
  EXPECT_FALSE(bios_keyready());
}

TEST_F(KeyboardTest, TestKeysComeFirst) {
  input("z");
  const std::uint16_t keys[] = {0x3B00, 0x1C0D};
  push_keys_for_tests(keys, 2);
  // Answered from the queue, without touching the z in the file.
  EXPECT_TRUE(bios_keyready());
  EXPECT_EQ(bios_readkey(), 0x3B00);
  EXPECT_EQ(bios_readkey(), 0x1C0D);
  EXPECT_EQ(bios_readkey(), 0x2C7A);
  EXPECT_EQ(bios_readkey(), 0);
}

// A prompt printed into a pipe is held for one write per buffer; the wait
// for the key must not hide it.
TEST_F(KeyboardTest, AKeyReadShowsWhatWasPrintedFirst) {
  // Counts through a pointer because the display module owns the presenter and destroys it before
  // the count is checked.
  struct Flushes final : Presenter {
    explicit Flushes(int* n) : count(n) {}
    void glyph(std::uint8_t) override {}
    void newline() override {}
    void scrolled(int, int, int, int) override {}
    void flush() override { ++*count; }
    void print_done() override {}
    void bell(unsigned) override {}
    void begin_ending() override {}
    void pause(unsigned) override {}
    void shutdown() override {}
    int* count;
  };
  int flushes = 0;
  set_presenter_for_tests(std::make_unique<Flushes>(&flushes));
  const std::uint16_t key = 0x1C0D;
  push_keys_for_tests(&key, 1);
  EXPECT_EQ(bios_readkey(), 0x1C0D);
  // Removed before flushes goes out of scope, as the presenter points to it.
  set_presenter_for_tests(nullptr);
  EXPECT_EQ(flushes, 1);
}

TEST_F(KeyboardTest, ClosedInputIsTheEndOfInput) {
  // Called for its saved copy of standard input, which lets TearDown() restore the descriptor
  // closed next.
  input("");
  ::close(STDIN_FILENO);
  EXPECT_EQ(bios_readkey(), 0);
  EXPECT_FALSE(bios_keyready());
}

}  // namespace
}  // namespace platform
