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

// True when `wide` takes every text that `narrow` takes: both of one shape,
// or `narrow` without "*", where each "*" of `wide` takes exactly the one
// byte that `narrow` takes there.
bool Covers(std::string_view wide, std::string_view narrow, std::int64_t& budget) {
  for (std::size_t k = 0; k < wide.size(); ++k) {
    --budget;
    if (wide[k] != narrow[k] && wide[k] != '?' && !(wide[k] == '*' && narrow[k] != '*')) {
      return false;
    }
  }
  return true;
}

}  // namespace

TShadowedPatterns FindShadowedPatterns(const TStrings& catalogue, std::int64_t comparison_budget) {
  TShadowedPatterns result;
  // Per shape, the earlier entries that hold a "?": only those can cover an
  // entry of their shape other than an exact copy of themselves.
  std::unordered_map<std::string, std::vector<int>> covering;
  // Per length, the earlier entries that hold a "*": candidates for the
  // entries without one.
  std::unordered_map<std::size_t, std::vector<int>> starred;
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
    const bool has_star = pattern.find('*') != std::string::npos;
    auto first_cover = [&](const std::vector<int>& candidates) {
      for (const int i : candidates) {
        if (comparison_budget <= 0) {
          result.Complete = false;
          return -1;
        }
        const std::string& earlier = catalogue.LineAt(i);
        if (earlier != pattern && Covers(earlier, pattern, comparison_budget)) return i;
      }
      return -1;
    };
    std::vector<int>& group = covering[Shape(pattern)];
    int by = first_cover(group);
    if (!has_star) {
      const int by_starred = first_cover(starred[pattern.size()]);
      if (by < 0 || (by_starred >= 0 && by_starred < by)) by = by_starred;
    }
    if (by >= 0) result.Entries.push_back({j, by});
    if (pattern.find('?') != std::string::npos) group.push_back(j);
    if (has_star) starred[pattern.size()].push_back(j);
  }
  return result;
}

}  // namespace marvoy
