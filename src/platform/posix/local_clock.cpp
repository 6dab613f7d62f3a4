/*
 * Reads the realtime clock once and splits it into local calendar fields, so the date and the
 * milliseconds come from the same instant.
 */
#include "platform/local_clock.h"

#include <time.h>

namespace marvoy::platform {

LocalDateTime LocalNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  LocalDateTime result;
  result.year = local.tm_year + 1900;
  result.month = local.tm_mon + 1;
  result.day = local.tm_mday;
  result.hour = local.tm_hour;
  result.minute = local.tm_min;
  result.second = local.tm_sec;
  // Truncates the nanoseconds within the second to 0-999 milliseconds, e.g. 123987654 ns gives
  // 123.
  result.millisecond = static_cast<int>(now.tv_nsec / 1000000);
  return result;
}

// POSIX locales carry no separate time separator setting.
char RegionalTimeSeparator() { return ':'; }

}  // namespace marvoy::platform
