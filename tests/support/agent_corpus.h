// User-agent corpora for checking and measuring lookups: real user agents
// read from a file, mutations of them, and adversarial ones aimed at the
// prefilter and the matcher.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace marvoy::testing {

// The user agents of a file: a JSON array of strings (as user-agent list
// packages ship them) or one user agent per line. Empty lines are skipped.
// Throws when the file cannot be read.
std::vector<std::string> ReadUserAgents(const std::string& path);

// `count` variations of the real user agents: other versions, other
// letter case, truncations, inserted and dropped tokens, swapped
// platforms, a byte changed.
std::vector<std::string> MutateUserAgents(const std::vector<std::string>& real, int count,
                                          std::uint32_t seed);

// User agents made to be hard: 4096-byte ones (one byte repeated, a real
// user agent repeated, every literal of the catalogue's patterns that
// fits, runs of separators), zero bytes and high bytes inside real ones,
// lengths around 255, wildcard characters in the user agent.
std::vector<std::string> AdversarialUserAgents(const std::vector<std::string>& real,
                                               const std::vector<std::string>& patterns,
                                               std::uint32_t seed);

}  // namespace marvoy::testing
