// Realistic capabilities files of any size, for benchmarks and tests: a
// version section, "DefaultProperties", browser version groups, pattern
// sections generalised from user agents the way such databases are
// written (minor versions and build numbers become "*", separators in the
// platform part "*" or "?"; most patterns start with "Mozilla/5.0 (" and
// hold 3 to 10 stars), and the fallback "*" last.
//
// Patterns come from seed user agents (real ones), each varied in browser
// version and re-combined with platforms and devices of its own family
// (Windows, macOS, Linux, Android, iOS) until the file has the sections
// asked for. Deterministic for a seed and a list of seeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace marvoy::testing {

struct RealisticCaps {
  std::string text;                   // the INI file
  std::vector<std::string> patterns;  // the pattern section names, in file order
};

// `sections` counts every section of the file (at least 8).
RealisticCaps GenerateRealisticCapabilities(const std::vector<std::string>& seed_agents,
                                            int sections, std::uint32_t seed);

// The pattern written for one user agent (the generalisation alone).
std::string GeneraliseUserAgent(const std::string& user_agent, std::uint32_t seed);

}  // namespace marvoy::testing
