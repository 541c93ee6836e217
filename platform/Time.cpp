/*
 * Reads the real-time clock for calendar seconds and the local date and time, and the monotonic
 * clock for the tick count.
 */
#include "platform/Time.h"

#include <ctime>

namespace platform {

int64_t CalendarSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

LocalTime CurrentLocalTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm parts{};
  localtime_r(&now.tv_sec, &parts);
  return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_wday, parts.tm_hour,
                   parts.tm_min, parts.tm_sec, static_cast<int32_t>(now.tv_nsec / 1000000)};
}

uint32_t TickCount() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  // The cast keeps the low 32 bits of the milliseconds, so the count wraps about every 49.7 days.
  return static_cast<uint32_t>(ms);
}

}  // namespace platform
