#include "platform/local_clock.h"

#include <windows.h>

namespace marvoy::platform {

LocalDateTime LocalNow() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  LocalDateTime result;
  result.year = now.wYear;
  result.month = now.wMonth;
  result.day = now.wDay;
  result.hour = now.wHour;
  result.minute = now.wMinute;
  result.second = now.wSecond;
  result.millisecond = now.wMilliseconds;
  return result;
}

char RegionalTimeSeparator() {
  // The setting holds up to four characters and its terminating zero.
  char separator[8] = {};
  if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIME, separator, sizeof separator) <= 1) {
    return ':';
  }
  return separator[0];
}

}  // namespace marvoy::platform
