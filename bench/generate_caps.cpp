// generate_caps: writes a generated capabilities file of N pattern sections
// (browser-like patterns, version groups, a version block first,
// DefaultProperties second, "*" last) to standard output, for benchmarks
// and memory measurements of whole servers.
//
//   generate_caps SECTIONS [SEED] > caps.ini
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

#include "support/caps_generator.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: generate_caps SECTIONS [SEED] > caps.ini\n";
    return 1;
  }
  char* end = nullptr;
  const long sections = std::strtol(argv[1], &end, 10);
  if (*end != '\0' || sections < 1 || sections > 10'000'000) {
    std::cerr << "generate_caps: SECTIONS must be a number from 1 to 10000000\n";
    return 1;
  }
  const auto seed = static_cast<std::uint32_t>(argc == 3 ? std::strtoul(argv[2], nullptr, 10) : 1);
  std::cout << marvoy::testing::GenerateCapabilities(static_cast<int>(sections), seed).text;
  return std::cout.good() ? 0 : 1;
}
