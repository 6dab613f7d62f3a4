// Where the command-line programs take their user agents from.
#pragma once

#include <istream>
#include <string>
#include <vector>

namespace marvoy::tools {

// Calls `handle` with each of `arguments` or, when there are none, with each
// line of `input` as it arrives: LF ends a line, a CR right before it is
// dropped, every other byte is kept. Holds one line at a time.
template <typename Handle>
void ForEachUserAgent(const std::vector<std::string>& arguments, std::istream& input,
                      Handle&& handle) {
  if (!arguments.empty()) {
    for (const std::string& user_agent : arguments) handle(user_agent);
    return;
  }
  std::string line;
  while (std::getline(input, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    handle(line);
  }
}

}  // namespace marvoy::tools
