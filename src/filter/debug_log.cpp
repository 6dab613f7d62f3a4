#include "filter/debug_log.h"

#include "filter/filter_state.h"
#include "platform/critical_section.h"
#include "platform/file_system.h"

namespace marvoy {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
// Twelve spaces: the width of "HH:MM:SS:mmm".
constexpr std::string_view kContinuation = "\r\n            | ";

void AppendTwoDigits(std::string& out, int value) {
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

}  // namespace

std::string LogFileName(std::string_view log_path, const platform::LocalDateTime& date) {
  std::string name(log_path);
  name += "marvoy_";
  AppendTwoDigits(name, date.day);
  name += '.';
  AppendTwoDigits(name, date.month);
  name += '.';
  AppendTwoDigits(name, date.year / 100);
  AppendTwoDigits(name, date.year);
  name += ".log";
  return name;
}

std::string FormatLogLine(const platform::LocalDateTime& time, char time_separator,
                          std::string_view message) {
  std::string line;
  line.reserve(message.size() + 16);
  AppendTwoDigits(line, time.hour);
  line += time_separator;
  AppendTwoDigits(line, time.minute);
  line += time_separator;
  AppendTwoDigits(line, time.second);
  line += time_separator;
  line += static_cast<char>('0' + time.millisecond / 100 % 10);
  AppendTwoDigits(line, time.millisecond);
  line += '|';
  for (std::size_t pos = 0; pos < message.size(); ++pos) {
    const unsigned char c = static_cast<unsigned char>(message[pos]);
    if (message.substr(pos, kLineEnd.size()) == kLineEnd) {
      line += kContinuation;
      ++pos;
    } else if (c < 0x20 || c == 0x7F) {
      // A lone CR or LF would let a request forge a line that looks like
      // the filter's own, and terminal escapes would act on whoever reads
      // the log: one line is one event, so they are written as \xHH.
      constexpr char kHex[] = "0123456789ABCDEF";
      line += "\\x";
      line += kHex[c >> 4];
      line += kHex[c & 0xF];
    } else {
      line += static_cast<char>(c);
    }
  }
  line += kLineEnd;
  return line;
}

void WriteDebugLog(std::string_view message) {
  if (!FilterState().DebugFlag) return;
  platform::CriticalSectionGuard guard(FilterState().LogLock);
  // The file's date and the line's time are two readings of the clock: a
  // line written across midnight may carry the new day's time in the old
  // day's file.
  const std::string file_name = LogFileName(FilterState().LogPath, platform::LocalNow());
  const std::string line = FormatLogLine(platform::LocalNow(), FilterState().TimeSeparator, message);
  platform::AppendToFile(file_name, line);  // a lost message is not the request's problem
}

void TryWriteDebugLog(std::string_view message) noexcept {
  try {
    WriteDebugLog(message);
  } catch (...) {
  }
}

}  // namespace marvoy
