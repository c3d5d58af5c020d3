/*
 * Queues key words in the simulated keyboard and checks how getkey, keynext, keyready and lastscan
 * take them apart, above all when a held-back scan code is pending.
 */
#include "console/keys.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "console/console_testing.h"

namespace console {
namespace {

// The high byte is the scan code and the low byte the character; a zero low byte, as in kKeyF1,
// marks a key without one.
constexpr std::uint16_t kKeyA = 0x1E61;
constexpr std::uint16_t kKeyF1 = 0x3B00;

class KeysTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::fresh_console(); }
  static void press(std::initializer_list<std::uint16_t> keys) {
    platform::push_keys_for_tests(keys.begin(), static_cast<int>(keys.size()));
  }
};

TEST_F(KeysTest, GetkeyGivesTheCharacterOrTheScanCodeTimes256) {
  press({kKeyA, kKeyF1});
  EXPECT_EQ(getkey(), 0x61);
  EXPECT_EQ(lastscan(), 0x1E);
  EXPECT_EQ(getkey(), 0x3B00);
  EXPECT_EQ(lastscan(), 0x3B);
}

TEST_F(KeysTest, KeynextDeliversAScanCodeKeyInTwoCalls) {
  press({kKeyF1, kKeyA});
  EXPECT_EQ(keynext(), 0);
  EXPECT_EQ(lastscan(), 0x3B);
  EXPECT_EQ(keyready(), 1);
  EXPECT_EQ(keynext(), 0x3B);  // held back, the keyboard is not read
  EXPECT_EQ(keynext(), 0x61);
  EXPECT_EQ(lastscan(), 0x1E);
}

// The held code outlives getkey, and delivering it sets lastscan back from 0x1E to 0x3B although
// that key was read earlier.
TEST_F(KeysTest, GetkeyLeavesTheHeldBackScanCode) {
  press({kKeyF1, kKeyA});
  EXPECT_EQ(keynext(), 0);
  EXPECT_EQ(getkey(), 0x61);  // a new key
  EXPECT_EQ(keynext(), 0x3B);
  EXPECT_EQ(lastscan(), 0x3B);
}

TEST_F(KeysTest, KeyreadyDoesNotRemoveTheKey) {
  press({kKeyA});
  EXPECT_EQ(keyready(), 1);
  EXPECT_EQ(keyready(), 1);
  EXPECT_EQ(getkey(), 0x61);
}

TEST_F(KeysTest, InterruptFlag) {
  EXPECT_EQ(interrupts_enabled(), 1);
  intoff();
  EXPECT_EQ(interrupts_enabled(), 0);
  inton();
  EXPECT_EQ(interrupts_enabled(), 1);
}

}  // namespace
}  // namespace console
