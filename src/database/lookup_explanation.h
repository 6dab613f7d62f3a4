// What `marvoy explain` shows: how a lookup reached its answer.
//
// The section and the properties are those of TMarvoy::Lookup itself; the
// step, the deciding catalogue entry and the parent chain are worked out
// again with the literal procedure over the catalogue (linear scans), and
// the two must agree. Each property is traced to the section of the chain
// whose line gave its value.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "database/capabilities.h"

namespace marvoy {

enum class TLookupStep {
  Exact,         // a catalogue entry equals the user agent (letter case ignored)
  ExactRefused,  // ... but that section's parent is "DefaultProperties": "*"
  Wildcard,      // the first wildcard pass
  Digits,        // the second pass, digits read as "?"
  Fallback,      // nothing matched: "*"
};

enum class TChainEnd {
  NoParent,        // the root names no parent
  MissingSection,  // the resolved section itself does not exist
  MissingParent,   // the root is a parent named by the chain that does not exist
  AlreadyOnChain,  // the root's parent is already on the chain
};

struct TPropertySource {
  std::string Line;     // the property line as Lookup gives it, "name=value"
  std::string Section;  // the section of the chain that gave the value
};

struct TLookupExplanation {
  std::string UserAgent;
  std::string Section;                  // as Lookup returns it
  std::vector<std::string> Properties;  // as Lookup fills the list
  TLookupStep Step = TLookupStep::Fallback;
  std::string Pattern;      // the deciding catalogue entry; empty for the fallback
  std::string Generalised;  // for the digit pass, the entry with digits as "?"
  int CatalogueIndex = -1;  // its position in the catalogue; -1 for the fallback
  // The sections the merge reads, root first, the resolved section last;
  // a missing root (see ChainEnd) included.
  std::vector<std::string> Chain;
  TChainEnd ChainEnd = TChainEnd::NoParent;
  // The parent that ended the chain: the missing one, or the one already on
  // the chain; empty otherwise.
  std::string ChainEndParent;
  std::vector<TPropertySource> Sources;  // one per property, in list order
};

// Raises marvoy::Exception when the literal procedure disagrees with
// Lookup, which would be a fault of the database, not of the file.
TLookupExplanation ExplainLookup(TMarvoy& caps, std::string_view user_agent);

std::string_view StepName(TLookupStep step);   // "exact", "exact-refused", ...
std::string_view ChainEndName(TChainEnd end);  // "no-parent", "missing-parent", ...

}  // namespace marvoy
