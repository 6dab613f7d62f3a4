// Capabilities files full of what real files get wrong or do oddly, and
// user agents aimed at them, for checking the engine against the literal
// reference: duplicate and case-variant sections and keys, quoted values,
// comments, lines without "=", parent cycles, missing and self parents,
// patterns with digits for the digit pass, a "*" entry inside the
// catalogue, names over 255 bytes, zero bytes and bytes 0x80 to 0xFF,
// blank and control bytes around lines, CR, LF and CR LF line ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace marvoy::testing {

struct OddCaps {
  std::string text;                 // the INI file
  std::vector<std::string> names;   // the section names written, in file order
};

// Deterministic for a seed. Patterns hold at most four stars, so that the
// literal recursive matcher stays quick on them.
OddCaps GenerateOddCapabilities(int sections, std::uint32_t seed);

// User agents built from the names: exact names in other letter cases,
// instantiated patterns, changed digits, truncations, zero bytes, high
// bytes, long and empty ones.
std::vector<std::string> GenerateOddUserAgents(const std::vector<std::string>& names, int count,
                                               std::uint32_t seed);

}  // namespace marvoy::testing
