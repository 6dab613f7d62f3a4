// Generated capabilities files and user agents for tests and benchmarks:
// browser-like patterns with "*" and "?", version groups and families as
// parents, a DefaultProperties root and a "*" fallback, in the section
// order that real files use (a version block first, DefaultProperties
// second, the fallback last).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace marvoy::testing {

struct GeneratedCaps {
  std::string text;                   // the INI file
  std::vector<std::string> patterns;  // every pattern section name, in file order
};

// About 170 bytes per section; 300,000 sections make a file of ~50 MB.
GeneratedCaps GenerateCapabilities(int pattern_sections, std::uint32_t seed);

// User agents drawn from the patterns: instantiated wildcards, changed
// digits, changed letter case, exact names, truncations and plain noise.
std::vector<std::string> GenerateUserAgents(const std::vector<std::string>& patterns, int count,
                                            std::uint32_t seed);

}  // namespace marvoy::testing
