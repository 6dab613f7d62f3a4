#include "reference/reference_lookup.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "database/wildcard_matcher.h"
#include "reference/recursive_matcher.h"

namespace marvoy::reference {
namespace {

// The reader's lookups as written, with no index: the first section whose
// name matches, walked from the top of the file, then its first matching
// key line. The engine's reader finds them through a hash index; the
// oracle must not share it.
const TIniFileSection* LiteralSection(const TIniFile& ini, std::string_view name) {
  if (name.empty() || IsCommentText(name)) return nullptr;
  for (const TIniFileSection& section : ini.Sections()) {
    if (AsciiTextEqual(section.SectionName.View(), name)) return &section;
  }
  return nullptr;
}

std::string LiteralReadValue(const TIniFile& ini, std::string_view section_name, std::string_view key_name) {
  const TIniFileSection* section = LiteralSection(ini, section_name);
  if (section == nullptr || key_name.empty() || IsCommentText(key_name)) return "";
  for (const TIniFileKey& key : section->Keys) {
    if (AsciiTextEqual(key.KeyName.View(), key_name)) return std::string(Unquote(key.KeyValue.View()));
  }
  return "";
}

void LiteralListSectionLines(const TIniFile& ini, std::string_view section_name, TStrings& target) {
  target.Clear();
  const TIniFileSection* section = LiteralSection(ini, section_name);
  if (section == nullptr) return;
  for (const TIniFileKey& key : section->Keys) {
    const std::string value(Unquote(key.KeyValue.View()));
    target.Append(key.KeyName.View().empty() ? value : std::string(key.KeyName.View()) + "=" + value);
  }
}

bool Candidate(const std::string& pattern, const std::string& user_agent) {
  return static_cast<long long>(pattern.size()) - 2 < static_cast<long long>(user_agent.size()) &&
         (pattern.find('*') != std::string::npos || pattern.find('?') != std::string::npos);
}

// The literal recursion: the parent first, to completion, then the
// section's own lines. A parent equal to the section's own name ends the
// chain; so, beyond that, does a parent already on the chain (a longer
// cycle), where the literal recursion would never end.
void CollectProperties(const TIniFile& ini, const std::string& name, TStrings& properties,
                       std::vector<std::string>& chain) {
  const std::string parent = LiteralReadValue(ini, name, "parent");
  chain.push_back(name);
  if (!parent.empty() && parent != name &&
      std::find(chain.begin(), chain.end(), parent) == chain.end()) {
    CollectProperties(ini, parent, properties, chain);
  }
  TStringList lines;
  LiteralListSectionLines(ini, name, lines);
  for (int i = 0; i < lines.Count(); ++i) {
    if (!lines.LineAt(i).empty() && lines.LineAt(i)[0] == ';') continue;
    properties.SetValueOf(lines.NameAt(i), lines.ValueAt(i));
  }
}

}  // namespace

std::string ReferenceFindSection(const TIniFile& ini, const TStrings& patterns,
                                 const std::string& user_agent, bool bounded_matcher) {
  auto match = [bounded_matcher](const std::string& pattern, const std::string& text) {
    return bounded_matcher ? MatchWildcard(pattern, text) : RecursiveMatchPattern(pattern, text);
  };
  std::string result = "*";
  if (patterns.FindLine(user_agent) != -1) {
    if (LiteralReadValue(ini, user_agent, "parent") != "DefaultProperties") result = user_agent;
    return result;
  }
  for (int i = 0; i < patterns.Count(); ++i) {
    const std::string& s = patterns.LineAt(i);
    if (Candidate(s, user_agent) && match(s, user_agent)) {
      result = s;
      break;
    }
  }
  if (result == "*") {
    for (int i = 0; i < patterns.Count(); ++i) {
      const std::string& s = patterns.LineAt(i);
      if (!Candidate(s, user_agent)) continue;
      std::string g = s;
      for (char& c : g) {
        if (c >= '0' && c <= '9') c = '?';
      }
      if (match(g, user_agent)) {
        result = s;
        break;
      }
    }
  }
  return result;
}

std::string ReferenceLookup(const TIniFile& ini, const TStrings& patterns,
                            const std::string& user_agent, TStrings& properties,
                            bool bounded_matcher) {
  const std::string section = ReferenceFindSection(ini, patterns, user_agent, bounded_matcher);
  std::vector<std::string> chain;
  CollectProperties(ini, section, properties, chain);
  return section;
}

}  // namespace marvoy::reference
