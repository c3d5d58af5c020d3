#include "platform/pc/clock.h"

#include <gtest/gtest.h>

#include <ctime>

namespace platform {
namespace {

std::tm local_now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return local;
}

bool same_hour(const std::tm& local, const DosDate& d, const DosTime& t) {
  return d.year == local.tm_year + 1900 && d.month == local.tm_mon + 1 && d.day == local.tm_mday &&
         d.dow == local.tm_wday && t.hour == local.tm_hour;
}

TEST(ClockTest, FrozenForTestsAndRealOtherwise) {
  const DosDate date{1995, 3, 5, 0};
  const DosTime time{14, 7, 9, 50};
  set_clock_for_tests(&date, &time);
  EXPECT_EQ(get_date().year, 1995);
  EXPECT_EQ(get_date().day, 5);
  EXPECT_EQ(get_time().second, 9);
  EXPECT_EQ(get_time().hundredths, 50);

  set_clock_for_tests(nullptr, nullptr);
  // The hour (or the day) may turn between the readings; then they are taken
  // again, as one turn cannot come twice in a row.
  DosDate d{};
  DosTime t{};
  std::tm before{};
  for (int tries = 0; tries < 2; ++tries) {
    before = local_now();
    d = get_date();
    t = get_time();
    const std::tm after = local_now();
    if (before.tm_hour == after.tm_hour && before.tm_mday == after.tm_mday) break;
  }
  EXPECT_TRUE(same_hour(before, d, t))
      << d.year << "-" << d.month << "-" << d.day << " " << t.hour << "h";
  EXPECT_GE(t.hundredths, 0);
  EXPECT_LE(t.hundredths, 99);
}

}  // namespace
}  // namespace platform
