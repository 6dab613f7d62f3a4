// The local wall clock, as the debug log stamps its lines.
#pragma once

namespace marvoy::platform {

struct LocalDateTime {
  int year = 0;   // e.g. 2014
  int month = 0;  // 1-12
  int day = 0;    // 1-31
  int hour = 0;   // 0-23
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// The current local date and time, to the millisecond. Thread-safe.
LocalDateTime LocalNow();

// The first character of the regional time separator of the user the
// process runs as; ":" where there are no regional settings or they cannot
// be read.
char RegionalTimeSeparator();

}  // namespace marvoy::platform
