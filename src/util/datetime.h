// DOS packed dates and times: reading the clock, texts, parsing, day counts.
#pragma once

#include <cstdint>

namespace util {

// Today and now from the clock, packed as in a DOS directory entry.
std::uint16_t curdate();
std::uint16_t curtime();
// Today's day of the week, 0 Sunday .. 6 Saturday.
int curdow();

// The texts below are kept in a buffer of each function's own, valid until
// its next call.
// "MM/DD/YY"; "" for the date 0.
const char* fmtdate(std::uint16_t date);
// "HH:MM:SS".
const char* fmttime(std::uint16_t time);
// "DD-MON-YY", the month in capitals ("07-MAR-94").
const char* fmtdmy(std::uint16_t date);
// As a directory listing shows a stamp: "Mar  7 13:05", or "Mar  7 1994"
// for another year than this one.
const char* fmtlist(std::uint16_t date, std::uint16_t time);

// "MM/DD[/YY]" (a missing year is this one; YY below 80 is 20YY) as a packed
// date, or -1 when not even two numbers are there. Fields are not checked.
int scandate(const char* text);
// "HH:MM[:SS]" as a packed time, or -1 when not even two numbers are there.
int scantime(const char* text);
// Days from 1 January 1980 to the date, and back (0 for a negative count).
std::int16_t datedays(std::uint16_t date);
std::uint16_t daysdate(std::int16_t days);

}  // namespace util
