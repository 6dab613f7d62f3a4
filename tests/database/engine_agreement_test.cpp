// The engine against the literal reference lookup: every user agent must
// get the same section and the same property list, line for line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/capabilities.h"
#include "reference/reference_lookup.h"
#include "support/caps_generator.h"
#include "support/list_lines.h"
#include "support/odd_caps.h"
#include "support/scratch_dir.h"

namespace marvoy {
namespace {

using testing::LinesOf;
using testing::ScratchDir;

std::string Printable(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F) {
      out += c;
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

// Some requests arrive with lines already in the list; they take part in
// the merge, so both engines get the same ones.
void Prefill(int n, TStrings& list) {
  if (n % 7 != 3) return;
  list.Append("browser=earlier");
  list.Append("no separator");
  list.Append("=empty name");
  list.Append("VERSION=0");
}

// Checks every agent; returns how many fell back to "*".
int ExpectAgreement(TMarvoy& caps, const std::vector<std::string>& agents) {
  int fallbacks = 0;
  for (std::size_t n = 0; n < agents.size(); ++n) {
    const std::string& agent = agents[n];
    TStringList expected;
    Prefill(static_cast<int>(n), expected);
    const std::string section =
        reference::ReferenceLookup(caps.CapabilitiesIni(), caps.Patterns(), agent, expected);
    TStringList actual;
    Prefill(static_cast<int>(n), actual);
    const std::string found = caps.Lookup(agent, &actual);
    EXPECT_EQ(found, section) << "user agent " << Printable(agent);
    EXPECT_EQ(LinesOf(actual), LinesOf(expected)) << "user agent " << Printable(agent);
    if (found != section || LinesOf(actual) != LinesOf(expected)) return -1;
    fallbacks += section == "*";
  }
  return fallbacks;
}

TEST(EngineAgreement, GeneratedFileWithTenThousandUserAgents) {
  const testing::GeneratedCaps generated = testing::GenerateCapabilities(1500, 21);
  ScratchDir dir;
  TMarvoy caps(dir.Write("generated.ini", generated.text));
  const int fallbacks =
      ExpectAgreement(caps, testing::GenerateUserAgents(generated.patterns, 10000, 22));
  EXPECT_GT(fallbacks, 0);
  EXPECT_LT(fallbacks, 5000) << "most user agents should find a pattern";
}

TEST(EngineAgreement, FilesFullOfOdditiesWithTwentyThousandUserAgents) {
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    const testing::OddCaps odd = testing::GenerateOddCapabilities(250, seed);
    ScratchDir dir;
    TMarvoy caps(dir.Write("odd.ini", odd.text));
    const int fallbacks =
        ExpectAgreement(caps, testing::GenerateOddUserAgents(odd.names, 1000, seed + 100));
    ASSERT_GE(fallbacks, 0) << "seed " << seed;
  }
}

}  // namespace
}  // namespace marvoy
