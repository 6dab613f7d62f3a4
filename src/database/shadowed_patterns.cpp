#include "database/shadowed_patterns.h"

#include <string>
#include <string_view>
#include <unordered_map>

namespace marvoy {
namespace {

bool HasWildcard(std::string_view pattern) {
  return pattern.find_first_of("*?") != std::string_view::npos;
}

// The pattern with every byte but "*" replaced: entries with the same
// shape have the same length and stars in the same places.
std::string Shape(std::string_view pattern) {
  std::string shape(pattern);
  for (char& c : shape) {
    if (c != '*') c = '.';
  }
  return shape;
}

// True when `wide` takes every text that `narrow` takes; both of one shape.
bool Covers(std::string_view wide, std::string_view narrow, std::int64_t& budget) {
  for (std::size_t k = 0; k < wide.size(); ++k) {
    --budget;
    if (wide[k] != narrow[k] && wide[k] != '?') return false;
  }
  return true;
}

}  // namespace

TShadowedPatterns FindShadowedPatterns(const TStrings& catalogue, std::int64_t comparison_budget) {
  TShadowedPatterns result;
  // Per shape, the earlier entries that hold a "?": only those can cover an
  // entry other than an exact copy of themselves.
  std::unordered_map<std::string, std::vector<int>> covering;
  int star_entry = -1;
  const int count = catalogue.Count();
  for (int j = 0; j < count; ++j) {
    const std::string& pattern = catalogue.LineAt(j);
    if (!HasWildcard(pattern) || pattern.find('\0') != std::string::npos) continue;
    if (star_entry >= 0) {
      if (pattern != "*") result.Entries.push_back({j, star_entry});
      continue;
    }
    if (pattern == "*") {
      star_entry = j;
      continue;
    }
    std::vector<int>& group = covering[Shape(pattern)];
    for (const int i : group) {
      if (comparison_budget <= 0) {
        result.Complete = false;
        break;
      }
      const std::string& earlier = catalogue.LineAt(i);
      if (earlier != pattern && Covers(earlier, pattern, comparison_budget)) {
        result.Entries.push_back({j, i});
        break;
      }
    }
    if (pattern.find('?') != std::string::npos) group.push_back(j);
  }
  return result;
}

}  // namespace marvoy
