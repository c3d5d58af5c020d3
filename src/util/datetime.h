// DOS packed dates and times: reading the clock, texts, parsing, day counts.
#pragma once

#include <cstdint>

namespace util {

std::uint16_t curdate();
std::uint16_t curtime();
int curdow();
const char* fmtdate(std::uint16_t date);
const char* fmttime(std::uint16_t time);
const char* fmtdmy(std::uint16_t date);
const char* fmtlist(std::uint16_t date, std::uint16_t time);
int scandate(const char* text);  // packed date, or -1
int scantime(const char* text);  // packed time, or -1
std::int16_t datedays(std::uint16_t date);
std::uint16_t daysdate(std::int16_t days);

}  // namespace util
