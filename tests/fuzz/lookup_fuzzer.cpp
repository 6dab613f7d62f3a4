// A whole lookup, a fuzzed small capabilities file and a fuzzed user agent,
// against the literal reference lookup: the same section and the same
// property list, byte for byte, or the same refusal to load.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "database/capabilities.h"
#include "foundation/errors.h"
#include "fuzz/fuzz_input.h"
#include "reference/reference_lookup.h"

using namespace marvoy;

namespace {

// The reference merge recurses once per parent and only stops at a section
// that names itself, so it cannot walk a longer cycle; such chains are
// compared by section alone (the database's own cycle rule has unit tests).
bool ChainIsAcyclic(const TIniFile& ini, const std::string& section) {
  std::set<std::string> seen{section};
  for (std::string name = section;;) {
    const std::string parent = ini.ReadValue(name, "parent", "");
    if (parent.empty() || parent == name) return true;
    if (!seen.insert(parent).second) return false;
    name = parent;
  }
}

// Keeps the recursive matcher, exponential in stars, within reach.
bool WithinReferenceReach(const TStrings& patterns, const std::string& user_agent) {
  for (int i = 0; i < patterns.Count(); ++i) {
    const std::string& p = patterns.LineAt(i);
    if (std::count(p.begin(), p.end(), '*') > 5) return false;
  }
  return user_agent.size() <= 48;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::TwoParts parts = fuzz::SplitInput(data, size, 48);
  const std::string user_agent(parts.first);
  const std::string& path = fuzz::WriteScratchFile(parts.second);

  std::unique_ptr<TMarvoy> database;
  try {
    database = std::make_unique<TMarvoy>(path);
  } catch (const EStringListError&) {
    // Too few sections: the reference catalogue must agree.
    TIniFile ini(path);
    TStringList names;
    ini.ListSections(names);
    if (names.Count() >= 4) std::abort();
    return 0;
  }
  const TIniFile& ini = database->CapabilitiesIni();
  // The user agent repeated past 512 bytes: a text that long looks its
  // windows up in steps. Compared by section, with the walks using the
  // bounded matcher (the recursive one is exponential at this length).
  // (Up to its first zero byte, where the scan stops.)
  if (const std::string piece = user_agent.substr(0, user_agent.find('\0')); !piece.empty()) {
    std::string long_agent;
    while (long_agent.size() < 520) long_agent += piece;
    if (database->FindSection(long_agent) !=
        reference::ReferenceFindSection(ini, database->Patterns(), long_agent, /*bounded_matcher=*/true)) {
      std::abort();
    }
  }
  if (!WithinReferenceReach(database->Patterns(), user_agent)) return 0;

  const std::string expected_section =
      reference::ReferenceFindSection(ini, database->Patterns(), user_agent);
  TStringList properties;
  const std::string section = database->Lookup(user_agent, &properties);
  if (section != expected_section) std::abort();
  if (!ChainIsAcyclic(ini, section)) return 0;
  TStringList expected;
  reference::ReferenceLookup(ini, database->Patterns(), user_agent, expected);
  if (properties.Count() != expected.Count()) std::abort();
  for (int i = 0; i < expected.Count(); ++i) {
    if (properties.LineAt(i) != expected.LineAt(i)) std::abort();
  }
  return 0;
}
