// The debug log's line rewriting on arbitrary messages: a message always
// becomes exactly one event, whose only line breaks are its continuation
// lines and its final CR LF, with no other control byte left raw; and the
// line is what a plain model of the rules says it is.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "filter/debug_log.h"

using namespace marvoy;

namespace {

constexpr std::string_view kContinuation = "\r\n            | ";

// The rules stated piece by piece: split at every CR LF, escape the control
// bytes of each piece, join the pieces with the continuation prefix.
std::string ModelBody(std::string_view message) {
  std::string body;
  for (std::size_t start = 0;;) {
    const std::size_t end = message.find("\r\n", start);
    for (char c : message.substr(start, end == std::string_view::npos ? end : end - start)) {
      const unsigned char byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7F) {
        char escape[5];
        std::snprintf(escape, sizeof escape, "\\x%02X", byte);
        body += escape;
      } else {
        body += c;
      }
    }
    if (end == std::string_view::npos) return body;
    body += kContinuation;
    start = end + 2;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view message(reinterpret_cast<const char*>(data), size);
  platform::LocalDateTime time;
  time.hour = 23;
  time.minute = 59;
  time.second = 59;
  time.millisecond = 999;
  const std::string line = FormatLogLine(time, ':', message);

  if (line != "23:59:59:999|" + ModelBody(message) + "\r\n") std::abort();
  // One event: a raw control byte only as part of a continuation or the end.
  const std::string_view body = std::string_view(line).substr(0, line.size() - 2);
  for (std::size_t i = 0; i < body.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(body[i]);
    if (c >= 0x20 && c != 0x7F) continue;
    if (body.substr(i, kContinuation.size()) != kContinuation) std::abort();
    i += kContinuation.size() - 1;
  }
  return 0;
}
