#include "platform/pc/clock.h"

#include <gtest/gtest.h>

#include <ctime>

namespace platform {
namespace {

TEST(ClockTest, FrozenForTestsAndRealOtherwise) {
  const DosDate date{1995, 3, 5, 0};
  const DosTime time{14, 7, 9, 50};
  set_clock_for_tests(&date, &time);
  EXPECT_EQ(get_date().year, 1995);
  EXPECT_EQ(get_date().day, 5);
  EXPECT_EQ(get_time().second, 9);
  EXPECT_EQ(get_time().hundredths, 50);

  set_clock_for_tests(nullptr, nullptr);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  const DosDate d = get_date();
  const DosTime t = get_time();
  EXPECT_EQ(d.year, local.tm_year + 1900);
  EXPECT_EQ(d.month, local.tm_mon + 1);
  EXPECT_EQ(d.dow, local.tm_wday);
  EXPECT_EQ(t.hour, local.tm_hour);
  EXPECT_GE(t.hundredths, 0);
  EXPECT_LE(t.hundredths, 99);
}

}  // namespace
}  // namespace platform
