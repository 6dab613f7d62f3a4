// The bounded wildcard matcher against the literal recursive one. The
// recursive matcher is exponential in the number of stars, so inputs are
// kept to sizes where it answers quickly; the bounded matcher's own cost on
// large inputs is the benchmark's business.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "database/wildcard_matcher.h"
#include "fuzz/fuzz_input.h"
#include "reference/recursive_matcher.h"

using namespace marvoy;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::TwoParts parts = fuzz::SplitInput(data, size, 24);
  const std::string pattern(parts.first);
  const std::string text(parts.second.substr(0, 64));
  if (std::count(pattern.begin(), pattern.end(), '*') > 4) return 0;
  if (MatchWildcard(pattern, text) != reference::RecursiveMatchPattern(pattern, text)) {
    std::abort();
  }
  return 0;
}
