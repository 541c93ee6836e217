// Clocks: calendar seconds, the local date and time, and a millisecond tick count.
#pragma once

#include <cstdint>

namespace platform {

struct LocalTime {
  int32_t year;         // e.g. 2024
  int32_t month;        // 1 to 12
  int32_t day;          // 1 to 31
  int32_t dayOfWeek;    // 0 Sunday to 6 Saturday
  int32_t hour;         // 0 to 23
  int32_t minute;       // 0 to 59
  int32_t second;       // 0 to 60
  int32_t millisecond;  // 0 to 999
};

// Seconds since 1970-01-01 UTC.
int64_t CalendarSeconds();
LocalTime CurrentLocalTime();
// Milliseconds since an arbitrary start (the system's boot), wrapping at 32 bits.
uint32_t TickCount();

}  // namespace platform
