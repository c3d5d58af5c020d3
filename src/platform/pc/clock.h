// DOS date and time (interrupt 21h functions 2Ah and 2Ch), from the local time.
#pragma once

namespace platform {

struct DosDate {
  int year;   // 1980-2099
  int month;  // 1-12
  int day;    // 1-31
  int dow;    // 0 Sunday .. 6 Saturday
};

struct DosTime {
  int hour, minute, second, hundredths;
};

DosDate get_date();
DosTime get_time();

// Tests can freeze the clock; a null pointer gives the real clock back.
void set_clock_for_tests(const DosDate* date, const DosTime* time);

}  // namespace platform
