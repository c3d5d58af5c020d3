/*
 * Gives the local date and time in DOS form, read from the system clock at each call unless a test
 * has frozen that half in g.
 */
#include "platform/pc/clock.h"

#include <time.h>

#include <ctime>

namespace platform {

namespace {

struct ClockModule {
  bool date_frozen = false;
  bool time_frozen = false;
  DosDate date{};
  DosTime time{};
};

ClockModule g;

struct Now {
  std::tm local{};
  long nanoseconds = 0;
};

Now now() {
  Now n;
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  ::localtime_r(&ts.tv_sec, &n.local);
  n.nanoseconds = ts.tv_nsec;
  return n;
}

}  // namespace

DosDate get_date() {
  if (g.date_frozen) return g.date;
  const Now n = now();
  DosDate d{n.local.tm_year + 1900, n.local.tm_mon + 1, n.local.tm_mday, n.local.tm_wday};
  // DOS keeps no date outside 1980-2099.
  if (d.year < 1980) d = DosDate{1980, 1, 1, 2};
  // The weekday belongs to the substituted day: 31 December 2099 is a Thursday, 4.
  if (d.year > 2099) d = DosDate{2099, 12, 31, 4};
  return d;
}

DosTime get_time() {
  if (g.time_frozen) return g.time;
  const Now n = now();
  // A leap second (60) is reported as 59; 999999999 nanoseconds give 99 hundredths, never 100.
  return DosTime{n.local.tm_hour, n.local.tm_min, n.local.tm_sec < 60 ? n.local.tm_sec : 59,
                 static_cast<int>(n.nanoseconds / 10000000)};
}

void set_clock_for_tests(const DosDate* date, const DosTime* time) {
  // Each half freezes on its own, and the values are copied, so the caller's structs need not
  // outlive the call.
  g.date_frozen = date != nullptr;
  if (date != nullptr) g.date = *date;
  g.time_frozen = time != nullptr;
  if (time != nullptr) g.time = *time;
}

}  // namespace platform
