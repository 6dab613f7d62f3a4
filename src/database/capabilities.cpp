#include "database/capabilities.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "database/sort_by_length.h"
#include "database/wildcard_matcher.h"

namespace marvoy {
namespace {

constexpr std::string_view kParentKey = "parent";
constexpr std::string_view kDefaultProperties = "DefaultProperties";
constexpr std::string_view kFallbackSection = "*";

bool HasWildcard(std::string_view pattern) {
  return std::any_of(pattern.begin(), pattern.end(), [](char c) { return c == '*' || c == '?'; });
}

// A pattern more than one character longer than the user agent is never tried.
bool PassesLengthTest(std::string_view pattern, std::string_view user_agent) {
  return static_cast<std::int64_t>(pattern.size()) - 2 <
         static_cast<std::int64_t>(user_agent.size());
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

TMarvoy::TMarvoy(const std::string& capabilities_path)
    : capabilities_ini_(std::make_unique<TIniFile>(capabilities_path)),
      patterns_(std::make_unique<TStringList>()) {
  capabilities_ini_->ListSections(*patterns_);
  UpdateBracket bracket(*patterns_);
  // The second, third and last listed sections are never patterns, whatever
  // they are called: the usual layout puts DefaultProperties second and the
  // fallback "*" last.
  patterns_->DeleteAt(1);
  patterns_->DeleteAt(1);
  patterns_->DeleteAt(patterns_->Count() - 1);
  SortByLength(*patterns_, 0, patterns_->Count() - 1);
}

TMarvoy::~TMarvoy() { current_list_ = nullptr; }

bool TMarvoy::MatchPattern(std::string_view pattern, std::string_view text) {
  return MatchWildcard(pattern, text);
}

std::string TMarvoy::FindSection(std::string_view user_agent) const {
  const TStrings& patterns = *patterns_;
  if (patterns.FindLine(user_agent) >= 0) {
    // The user agent, not the catalogue entry: they may differ in case.
    const std::string parent = capabilities_ini_->ReadValue(user_agent, kParentKey, "");
    return parent != kDefaultProperties ? std::string(user_agent) : std::string(kFallbackSection);
  }

  const int count = patterns.Count();
  for (int i = 0; i < count; ++i) {
    const std::string& pattern = patterns.LineAt(i);
    if (PassesLengthTest(pattern, user_agent) && HasWildcard(pattern) &&
        MatchPattern(pattern, user_agent)) {
      if (pattern != kFallbackSection) return pattern;
      break;  // a "*" entry found first still lets the digit pass try
    }
  }

  std::string generalised;
  for (int i = 0; i < count; ++i) {
    const std::string& pattern = patterns.LineAt(i);
    if (!PassesLengthTest(pattern, user_agent) || !HasWildcard(pattern)) continue;
    std::string_view candidate = pattern;
    if (std::any_of(pattern.begin(), pattern.end(), IsDigit)) {
      generalised = pattern;
      std::replace_if(generalised.begin(), generalised.end(), IsDigit, '?');
      candidate = generalised;
    }
    if (MatchPattern(candidate, user_agent)) return pattern;
  }
  return std::string(kFallbackSection);
}

std::string TMarvoy::Lookup(std::string_view user_agent, TStrings* properties) {
  if (properties == nullptr) return {};
  current_list_ = properties;
  std::string section = FindSection(user_agent);
  CollectProperties(section);
  return section;
}

void TMarvoy::CollectProperties(const std::string& section) {
  std::vector<std::string> chain{section};
  std::unordered_set<std::string> on_chain{section};
  for (;;) {
    std::string parent = capabilities_ini_->ReadValue(chain.back(), kParentKey, "");
    if (parent.empty() || !on_chain.insert(parent).second) break;
    chain.push_back(std::move(parent));
  }
  for (auto link = chain.rbegin(); link != chain.rend(); ++link) AssignSectionLines(*link);
}

void TMarvoy::AssignSectionLines(const std::string& section) {
  TStringList lines;
  capabilities_ini_->ListSectionLines(section, lines);
  const int count = lines.Count();
  for (int i = 0; i < count; ++i) {
    const std::string& line = lines.LineAt(i);
    if (!line.empty() && line.front() == ';') continue;
    current_list_->SetValueOf(lines.NameAt(i), lines.ValueAt(i));
  }
}

}  // namespace marvoy
