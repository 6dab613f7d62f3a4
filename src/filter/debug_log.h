// The filter's daily debug log.
//
// With debugging on, every message becomes one line of the file
// <log path>marvoy_DD.MM.YYYY.log (the log path is a prefix, normally a
// directory ending in a separator): "HH:MM:SS:mmm|message" and CR LF, the
// separators being the regional time separator. A CR LF inside a message
// continues on a new line indented by twelve spaces and "| "; every other
// control byte (a lone CR or LF, 0x00-0x1F, 0x7F) is written as \xHH, so
// that a line in the file is always one event of the filter's. The file is
// opened, appended to and closed for every message, under the log lock.
#pragma once

#include <string>
#include <string_view>

#include "platform/local_clock.h"

namespace marvoy {

// Writes one message when debugging is on; does nothing, not even read the
// clock, when it is off. Input/output failures lose the message silently;
// only a failure such as memory exhaustion reaches the caller.
// Callable from any thread once the filter state is initialised.
void WriteDebugLog(std::string_view message);

// WriteDebugLog for the places that must go on whatever happens (an export,
// the unload): a failure of the log itself is dropped.
void TryWriteDebugLog(std::string_view message) noexcept;

// <log path>marvoy_DD.MM.YYYY.log for the given date.
std::string LogFileName(std::string_view log_path, const platform::LocalDateTime& date);

// One log line with its CR LF: time stamp, "|", the message with every
// CR LF continued on an indented line and other control bytes escaped.
std::string FormatLogLine(const platform::LocalDateTime& time, char time_separator,
                          std::string_view message);

}  // namespace marvoy
