#include "util/datetime.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/pc/clock.h"

namespace util {
namespace {

constexpr std::uint16_t pack_date(int year, int month, int day) {
  return static_cast<std::uint16_t>((year - 1980) * 512 + month * 32 + day);
}
constexpr std::uint16_t pack_time(int hour, int minute, int second) {
  return static_cast<std::uint16_t>(hour * 2048 + minute * 32 + second / 2);
}

// A frozen clock at 5 March 1995, 14:07:09.55, a Sunday.
class DateTimeTest : public testing::Test {
 protected:
  void SetUp() override { platform::set_clock_for_tests(&kDate, &kTime); }
  void TearDown() override { platform::set_clock_for_tests(nullptr, nullptr); }

  static constexpr platform::DosDate kDate{1995, 3, 5, 0};
  static constexpr platform::DosTime kTime{14, 7, 9, 55};
};

TEST_F(DateTimeTest, TheClockInPackedForm) {
  EXPECT_EQ(curdate(), 7781);
  EXPECT_EQ(curtime(), 28900);
  EXPECT_EQ(curdow(), 0);
  EXPECT_STREQ(fmtdate(curdate()), "03/05/95");
  EXPECT_STREQ(fmttime(curtime()), "14:07:08");
  EXPECT_STREQ(fmtdmy(curdate()), "05-MAR-95");
}

TEST_F(DateTimeTest, Formatters) {
  static const struct {
    std::uint16_t date, time;
    const char *date_text, *dmy, *list;
  } cases[] = {
      {0, 0, "", "00-000-80", "000  0  1980"},
      {pack_date(1995, 3, 5), pack_time(14, 7, 9), "03/05/95", "05-MAR-95", "Mar  5 14:07"},
      {pack_date(1995, 12, 31), pack_time(0, 0, 0), "12/31/95", "31-DEC-95", "Dec 31 00:00"},
      {pack_date(1994, 3, 5), pack_time(14, 7, 9), "03/05/94", "05-MAR-94", "Mar  5  1994"},
      {pack_date(2000, 1, 1), 0, "01/01/00", "01-JAN-00", "Jan  1  2000"},
      {pack_date(2107, 13, 9), 0, "13/09/07", "09-XXX-07", "Xxx  9  2107"},
      {pack_date(1995, 14, 9), 0, "14/09/95", "09-XXX-95", "Xxx  9 00:00"},
      {pack_date(1995, 15, 9), 0, "15/09/95", "09-XXX-95", "Xxx  9 00:00"},
      // The widest fields fit their buffers.
      {0xFFFF, 0xFFFF, "15/31/07", "31-XXX-07", "Xxx 31  2107"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    EXPECT_STREQ(fmtdate(c.date), c.date_text);
    EXPECT_STREQ(fmtdmy(c.date), c.dmy);
    EXPECT_STREQ(fmtlist(c.date, c.time), c.list);
  }
  EXPECT_STREQ(fmttime(0xFFFF), "31:63:62");
  EXPECT_STREQ(fmttime(pack_time(23, 59, 59)), "23:59:58");
  // fmtlist goes through fmttime and so replaces its last result.
  const char* t = fmttime(pack_time(1, 2, 4));
  fmtlist(pack_date(1995, 3, 5), pack_time(9, 30, 0));
  EXPECT_STREQ(t, "09:30:00");
}

TEST_F(DateTimeTest, ScanDate) {
  static const struct {
    const char* text;
    int expected;
  } cases[] = {
      {"3/5", pack_date(1995, 3, 5)},  // the current year
      {"3/5/95", pack_date(1995, 3, 5)},
      {"3/5/05", pack_date(2005, 3, 5)},
      {"1/1/80", pack_date(1980, 1, 1)},
      {" 3/ 5/ 95", pack_date(1995, 3, 5)},  // blanks before a number
      {"3/5/", pack_date(1995, 3, 5)},
      // A four-digit year is read as a two-digit one; the low 16 bits remain.
      {"3/5/1995", 123 * 512 + 3 * 32 + 5},
      // Month and day are not range-tested.
      {"13/40/95", (15 * 512 + 13 * 32 + 40) & 0xFFFF},
      // Years from 2044 have the top bit: still a date, never the -1 of none.
      {"12/31/79", 99 * 512 + 12 * 32 + 31},
      {"15/31/207", 0xFFFF},
      {"", -1},
      {"3", -1},
      {"3 /5", -1},
      {"x/5", -1},
      {"3-5-95", -1},
      // A number too large for an int is held at the int's limit.
      {"99999999999/1/1", (65536 - 32 + 1 + 21 * 512) % 65536},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(scandate(c.text), c.expected);
  }
}

TEST_F(DateTimeTest, ScanTime) {
  static const struct {
    const char* text;
    int expected;
  } cases[] = {
      {"14:07", pack_time(14, 7, 0)},
      {"14:07:09", pack_time(14, 7, 8)},
      {"0:0:0", 0},
      {"23:59:59", pack_time(23, 59, 58)},
      {"16:00", 32768},  // the top bit set is still a time
      {"31:63:63", 0xFFFF},
      {"14", -1},
      {"", -1},
      {"14.07", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(scantime(c.text), c.expected);
  }
}

TEST(DayCountTest, KnownDays) {
  static const struct {
    std::uint16_t date;
    int days;
  } cases[] = {
      {pack_date(1980, 1, 1), 0},     {pack_date(1980, 3, 1), 60},
      {pack_date(1980, 12, 31), 365}, {pack_date(1981, 1, 1), 366},
      {pack_date(1981, 3, 1), 425},   {pack_date(1984, 2, 29), 1520},
      {pack_date(2000, 3, 1), 7365},  {pack_date(2069, 9, 17), 32767},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.days);
    EXPECT_EQ(datedays(c.date), c.days);
    EXPECT_EQ(daysdate(static_cast<std::int16_t>(c.days)), c.date);
  }
}

// Every day from 1 January 1980 to 17 September 2069, walked by the calendar.
TEST(DayCountTest, RoundTripOverEveryDay) {
  static const int kMonthLength[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int year = 1980, month = 1, day = 1;
  for (int n = 0; n <= 32767; ++n) {
    const std::uint16_t date = pack_date(year, month, day);
    ASSERT_EQ(datedays(date), n) << year << "-" << month << "-" << day;
    ASSERT_EQ(daysdate(static_cast<std::int16_t>(n)), date) << n;
    const int length = kMonthLength[month] + (month == 2 && year % 4 == 0 ? 1 : 0);
    if (++day > length) {
      day = 1;
      if (++month > 12) {
        month = 1;
        ++year;
      }
    }
  }
  EXPECT_EQ(year * 10000 + month * 100 + day, 20690918);
}

TEST(DayCountTest, OutsideTheRange) {
  // No date before day 0.
  EXPECT_EQ(daysdate(-1), 0);
  EXPECT_EQ(daysdate(-32768), 0);
  // Month fields without a month stay within the table.
  EXPECT_EQ(datedays(pack_date(1981, 0, 1)), 366);
  EXPECT_EQ(datedays(pack_date(1980, 13, 1)), 366);
}

}  // namespace
}  // namespace util
