// The date and time stamps of DOS directory entries, packed into 16 bits each:
// the date as (year - 1980) << 9 | month << 5 | day, the time as
// hour << 11 | minute << 5 | second / 2. Out-of-range fields are not checked:
// the result is the low 16 bits of the formula, as DOS computes it (the
// arithmetic is unsigned, so no value of an int overflows).
#pragma once

#include <cstdint>

namespace platform {

constexpr std::uint16_t pack_dos_date(int year, int month, int day) {
  return static_cast<std::uint16_t>((static_cast<unsigned>(year) - 1980u) * 512 +
                                    static_cast<unsigned>(month) * 32 + static_cast<unsigned>(day));
}

constexpr std::uint16_t pack_dos_time(int hour, int minute, int second) {
  return static_cast<std::uint16_t>(static_cast<unsigned>(hour) * 2048 +
                                    static_cast<unsigned>(minute) * 32 +
                                    static_cast<unsigned>(second / 2));
}

}  // namespace platform
