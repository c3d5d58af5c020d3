// DOS packed dates and times.
#include "util/datetime.h"

#include <climits>
#include <cstring>

#include "platform/dos/ascii.h"
#include "platform/dos/dosstamp.h"
#include "platform/pc/clock.h"
#include "util/stdfmt.h"

namespace util {
namespace {

// Indexed by the 4-bit month field, so that every value has a name.
constexpr const char* kMonthNames[16] = {"000", "JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL",
                                         "AUG", "SEP", "OCT", "NOV", "DEC", "XXX", "XXX", "XXX"};

// Days before each month of a common year. Month fields without a month
// count as January (0) or as the end of the year (13 to 15), so that a stray
// field gives some day count instead of reading past the table.
constexpr int kDaysBefore[16] = {0,   0,   31,  59,  90,  120, 151, 181,
                                 212, 243, 273, 304, 334, 365, 365, 365};

struct DatetimeState {
  char date[9] = {};
  char time[9] = {};
  char dmy[10] = {};
  char list[14] = {};
};

DatetimeState g;

int year_field(std::uint16_t date) { return date >> 9; }
int month_field(std::uint16_t date) { return (date >> 5) & 0x0F; }
int day_field(std::uint16_t date) { return date & 0x1F; }

bool leap(int year) { return year % 4 == 0; }

// Reads up to count decimal numbers separated by sep, as sscanf reads "%d"
// with sep between: blanks may precede each number, the separator must follow
// the number at once. Returns how many numbers were read. A number too large
// for an int is held at the int's limit.
int scan_numbers(const char* s, char sep, int* out, int count) {
  int got = 0;
  while (got < count) {
    if (got > 0) {
      if (*s != sep) break;
      ++s;
    }
    while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    if (*s < '0' || *s > '9') break;
    long long v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
      if (v <= INT_MAX) v = v * 10 + (*s - '0');
    }
    if (negative) v = -v;
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    out[got++] = static_cast<int>(v);
  }
  return got;
}

// Three fields, or the first two with the third taken as third_default; false
// when not even two are there.
bool scan_fields(const char* text, char sep, int third_default, int out[3]) {
  if (scan_numbers(text, sep, out, 3) == 3) return true;
  out[2] = third_default;
  return scan_numbers(text, sep, out, 2) == 2;
}

}  // namespace

std::uint16_t curdate() {
  const platform::DosDate d = platform::get_date();
  return platform::pack_dos_date(d.year, d.month, d.day);
}

std::uint16_t curtime() {
  const platform::DosTime t = platform::get_time();
  return platform::pack_dos_time(t.hour, t.minute, t.second);
}

int curdow() { return platform::get_date().dow; }

const char* fmtdate(std::uint16_t date) {
  if (date == 0) {
    g.date[0] = '\0';
    return g.date;
  }
  format_into(g.date, sizeof g.date, "%02d/%02d/%02d", month_field(date), day_field(date),
              (1980 + year_field(date)) % 100);
  return g.date;
}

const char* fmttime(std::uint16_t time) {
  format_into(g.time, sizeof g.time, "%02d:%02d:%02d", time >> 11, (time >> 5) & 0x3F,
              2 * (time & 0x1F));
  return g.time;
}

const char* fmtdmy(std::uint16_t date) {
  format_into(g.dmy, sizeof g.dmy, "%02d-%s-%02d", day_field(date), kMonthNames[month_field(date)],
              (1980 + year_field(date)) % 100);
  return g.dmy;
}

const char* fmtlist(std::uint16_t date, std::uint16_t time) {
  char* out = g.list;
  std::memcpy(out, kMonthNames[month_field(date)], 4);
  for (int k = 1; k < 3; ++k) {
    out[k] = static_cast<char>(platform::ascii_lower(platform::ascii_byte(out[k])));
  }
  format_into(out + 3, sizeof g.list - 3, " %2d %-5.5s", day_field(date), fmttime(time));
  // Another year than this one: the year takes the place of the time.
  if (year_field(date) != year_field(curdate())) {
    format_into(out + 7, sizeof g.list - 7, " %d", 1980 + year_field(date));
  }
  return out;
}

int scandate(const char* text) {
  int n[3];
  if (!scan_fields(text, '/', (1980 + year_field(curdate())) % 100, n)) return -1;
  const int month = n[0], day = n[1], year = n[2];
  // A year past the int's range wraps, as its packing does anyway.
  const int full_year = static_cast<int>(static_cast<unsigned>(year) + (year < 80 ? 2000u : 1900u));
  return platform::pack_dos_date(full_year, month, day);
}

int scantime(const char* text) {
  int n[3];
  if (!scan_fields(text, ':', 0, n)) return -1;
  const int hour = n[0], minute = n[1], second = n[2];
  return platform::pack_dos_time(hour, minute, second);
}

std::int16_t datedays(std::uint16_t date) {
  const int y = year_field(date);
  const int m = month_field(date);
  const int d = day_field(date);
  const int days = 365 * y + (y + 3) / 4 + kDaysBefore[m] + (m > 2 && leap(y) ? 1 : 0) + d - 1;
  return static_cast<std::int16_t>(days);
}

std::uint16_t daysdate(std::int16_t days) {
  // Before 1 January 1980 there is no date to give.
  if (days < 0) return 0;
  const int n = days;
  int year = 1980;
  int first = 0;
  int length = 366;
  while (first + length <= n) {
    first += length;
    ++year;
    length = leap(year) ? 366 : 365;
  }
  const int r = n - first;
  int month = 1;
  int start = 0;
  while (month < 12) {
    const int next = kDaysBefore[month + 1] + (leap(year) && month + 1 >= 3 ? 1 : 0);
    if (r < next) break;
    start = next;
    ++month;
  }
  return platform::pack_dos_date(year, month, r - start + 1);
}

}  // namespace util
