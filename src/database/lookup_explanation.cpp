/*
 * Rebuilds how a lookup reached its answer: ExplainLookup first asks TMarvoy::Lookup for the
 * section and properties. It then repeats the section search with linear scans (FindStep), walks
 * the parent chain (FindChain) and merges the chain again to trace each property to its section
 * (TraceSources). Both recomputations throw when they disagree with Lookup.
 */
#include "database/lookup_explanation.h"

#include <algorithm>

#include "foundation/errors.h"
#include "foundation/ini_file.h"

namespace marvoy {
namespace {

constexpr std::string_view kParentKey = "parent";
constexpr std::string_view kDefaultProperties = "DefaultProperties";
// "*" is both the fallback section's name and a catalogue pattern.
constexpr std::string_view kFallbackSection = "*";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The length test and the wildcard test that keep an entry from the matcher.
bool IsTried(const std::string& pattern, std::string_view user_agent) {
  // Signed arithmetic keeps a pattern of 0 or 1 bytes from wrapping around. For a 10-byte pattern
  // and an 8-byte agent, 8 < 8 fails; for a 9-byte agent, 8 < 9 passes.
  return static_cast<long long>(pattern.size()) - 2 < static_cast<long long>(user_agent.size()) &&
         pattern.find_first_of("*?") != std::string::npos;
}

// The section lookup, step by step: linear scans in catalogue order.
void FindStep(const TMarvoy& caps, std::string_view user_agent, TLookupExplanation& out,
              std::string& section) {
  const TStrings& patterns = caps.Patterns();
  const int count = patterns.Count();
  for (int i = 0; i < count; ++i) {
    if (!patterns.LocaleTextEqual(patterns.LineAt(i), user_agent)) continue;
    out.Pattern = patterns.LineAt(i);
    out.CatalogueIndex = i;
    // The parent is read from the section named by the user agent as given, not by the catalogue
    // entry's spelling.
    const std::string parent = caps.CapabilitiesIni().ReadValue(user_agent, kParentKey, "");
    // A refused exact hit answers "*" at once, without trying the wildcard passes.
    if (parent != kDefaultProperties) {
      out.Step = TLookupStep::Exact;
      section = std::string(user_agent);
    } else {
      out.Step = TLookupStep::ExactRefused;
      section = std::string(kFallbackSection);
    }
    return;
  }
  for (int i = 0; i < count; ++i) {
    const std::string& pattern = patterns.LineAt(i);
    if (!IsTried(pattern, user_agent) || !TMarvoy::MatchPattern(pattern, user_agent)) continue;
    // A "*" entry found here leaves the answer "*", so the digit pass runs.
    if (pattern == kFallbackSection) break;
    out.Step = TLookupStep::Wildcard;
    out.Pattern = pattern;
    out.CatalogueIndex = i;
    section = pattern;
    return;
  }
  // The length test uses the original entry, which has the same length as its generalised form.
  // "Foo/1.2*" becomes "Foo/?.?*" and matches "Foo/3.4 x".
  for (int i = 0; i < count; ++i) {
    const std::string& pattern = patterns.LineAt(i);
    if (!IsTried(pattern, user_agent)) continue;
    std::string generalised = pattern;
    std::replace_if(generalised.begin(), generalised.end(), IsDigit, '?');
    if (!TMarvoy::MatchPattern(generalised, user_agent)) continue;
    out.Step = TLookupStep::Digits;
    out.Pattern = pattern;
    out.Generalised = std::move(generalised);
    out.CatalogueIndex = i;
    section = pattern;
    return;
  }
  // Pattern stays empty and CatalogueIndex stays -1 for the fallback.
  out.Step = TLookupStep::Fallback;
  section = std::string(kFallbackSection);
}

// The chain the merge walks, root first: it ends at an empty parent, at a
// parent already on the chain, or after a parent that names no section.
void FindChain(const TIniFile& ini, TLookupExplanation& out) {
  std::vector<std::string> chain{out.Section};
  // A missing resolved section leaves the chain holding that section alone.
  if (ini.LookupSection(out.Section) == nullptr) {
    out.ChainEnd = TChainEnd::MissingSection;
  } else {
    for (;;) {
      // A missing parent key and an empty value both end the chain here.
      std::string parent = ini.ReadValue(chain.back(), kParentKey, "");
      if (parent.empty()) {
        out.ChainEnd = TChainEnd::NoParent;
        break;
      }
      // For A naming B and B naming A, the chain is [A, B]; the parent A is found on it and
      // becomes ChainEndParent without being added again.
      if (std::find(chain.begin(), chain.end(), parent) != chain.end()) {
        out.ChainEnd = TChainEnd::AlreadyOnChain;
        out.ChainEndParent = std::move(parent);
        break;
      }
      chain.push_back(std::move(parent));
      // The missing parent is pushed before the test, so the chain ends with it.
      if (ini.LookupSection(chain.back()) == nullptr) {
        out.ChainEnd = TChainEnd::MissingParent;
        out.ChainEndParent = chain.back();
        break;
      }
    }
  }
  out.Chain.assign(chain.rbegin(), chain.rend());
}

// Merges the chain again as Lookup does, noting which section set each name.
void TraceSources(const TIniFile& ini, TLookupExplanation& out) {
  // source runs parallel to merged: source[i] names the section that last set merged line i.
  TStringList merged;
  std::vector<std::string> source;
  for (const std::string& section : out.Chain) {
    TStringList lines;
    ini.ListSectionLines(section, lines);
    for (int i = 0; i < lines.Count(); ++i) {
      const std::string& line = lines.LineAt(i);
      if (!line.empty() && line.front() == ';') continue;
      const std::string name = lines.NameAt(i);
      // The index is taken before the value is set. A new name must land at the end for source to
      // stay parallel to merged, and the comparison below confirms the merged list equals
      // Lookup's.
      const int at = merged.FindName(name);
      merged.SetValueOf(name, lines.ValueAt(i));
      if (at < 0) {
        source.push_back(section);
      } else {
        // Sections later in the chain overwrite earlier ones: if the root sets x=1 and the
        // resolved section sets x=2, x is traced to the resolved section.
        source[static_cast<std::size_t>(at)] = section;
      }
    }
  }
  bool same = merged.Count() == static_cast<int>(out.Properties.size());
  for (int i = 0; same && i < merged.Count(); ++i) {
    same = merged.LineAt(i) == out.Properties[static_cast<std::size_t>(i)];
  }
  if (!same) {
    throw Exception(
        "internal error: the parent chain, merged again, disagrees with the lookup's "
        "properties");
  }
  // After the check, source, merged and Properties all have the same length.
  for (std::size_t i = 0; i < source.size(); ++i) {
    out.Sources.push_back(TPropertySource{out.Properties[i], source[i]});
  }
}

}  // namespace

TLookupExplanation ExplainLookup(TMarvoy& caps, std::string_view user_agent) {
  TLookupExplanation out;
  out.UserAgent = std::string(user_agent);
  TStringList properties;
  out.Section = caps.Lookup(user_agent, &properties);
  for (int i = 0; i < properties.Count(); ++i) out.Properties.push_back(properties.LineAt(i));

  std::string section;
  FindStep(caps, user_agent, out, section);
  // A different section from the two procedures is a fault of the database, not of the file, so it
  // throws rather than reports.
  if (section != out.Section) {
    throw Exception("internal error: the literal section lookup gives \"" + section +
                    "\", the database \"" + out.Section + "\"");
  }
  // FindChain needs out.Section, and TraceSources needs the chain and the properties, so the order
  // matters.
  FindChain(caps.CapabilitiesIni(), out);
  TraceSources(caps.CapabilitiesIni(), out);
  return out;
}

std::string_view StepName(TLookupStep step) {
  switch (step) {
    case TLookupStep::Exact:
      return "exact";
    case TLookupStep::ExactRefused:
      return "exact-refused";
    case TLookupStep::Wildcard:
      return "wildcard";
    case TLookupStep::Digits:
      return "digits";
    case TLookupStep::Fallback:
      return "fallback";
  }
  // Reached only for a value outside the enumerators.
  return "fallback";
}

std::string_view ChainEndName(TChainEnd end) {
  switch (end) {
    case TChainEnd::NoParent:
      return "no-parent";
    case TChainEnd::MissingSection:
      return "missing-section";
    case TChainEnd::MissingParent:
      return "missing-parent";
    case TChainEnd::AlreadyOnChain:
      return "already-on-chain";
  }
  // Reached only for a value outside the enumerators.
  return "no-parent";
}

}  // namespace marvoy
