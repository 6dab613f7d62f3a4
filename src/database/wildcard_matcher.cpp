#include "database/wildcard_matcher.h"

namespace marvoy {
namespace {

std::string_view UpToZeroByte(std::string_view s) {
  const std::size_t zero = s.find('\0');
  return zero == std::string_view::npos ? s : s.substr(0, zero);
}

}  // namespace

bool MatchWildcard(std::string_view pattern, std::string_view text) {
  pattern = UpToZeroByte(pattern);
  text = UpToZeroByte(text);

  // A trailing run of two or more stars behaves like "?*": the stars before
  // the last one cannot match at the end of the text, the last one matches
  // whatever remains. Read the first star of such a run as "?".
  std::size_t question_at = std::string_view::npos;
  std::size_t trailing_stars = 0;
  while (trailing_stars < pattern.size() && pattern[pattern.size() - 1 - trailing_stars] == '*') {
    ++trailing_stars;
  }
  if (trailing_stars >= 2) {
    question_at = pattern.size() - trailing_stars;
    pattern = pattern.substr(0, question_at + 2);
  }
  auto pattern_at = [&](std::size_t j) { return j == question_at ? '?' : pattern[j]; };

  // Greedy scan that backtracks only to the most recent star: a later star
  // can absorb whatever an earlier one would have, so earlier stars never
  // need another try. Each backtrack moves the star's anchor one character
  // on, which bounds the work by |pattern| * |text|.
  const std::size_t n = text.size();
  const std::size_t m = pattern.size();
  std::size_t t = 0;
  std::size_t p = 0;
  std::size_t star = std::string_view::npos;
  std::size_t anchor = 0;
  while (t < n) {
    if (p < m && pattern_at(p) == '*') {
      star = p++;
      anchor = t;
    } else if (p < m && (pattern_at(p) == '?' || pattern_at(p) == text[t])) {
      ++t;
      ++p;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++anchor;
    } else {
      return false;
    }
  }
  while (p < m && pattern_at(p) == '*') ++p;
  return p == m;
}

}  // namespace marvoy
