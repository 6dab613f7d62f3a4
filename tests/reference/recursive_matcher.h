// The literal recursive wildcard matcher: obviously faithful to the matching
// rules, exponential on patterns with many stars. It lives in the test tree
// only, as the oracle that the production matcher is checked against.
#pragma once

#include <string>

namespace marvoy::reference {

// Reads both strings up to their first zero byte, like the production matcher.
bool RecursiveMatchPattern(const std::string& pattern, const std::string& text);

}  // namespace marvoy::reference
