#include "database/wildcard_matcher.h"

namespace marvoy {

bool MatchWildcard(std::string_view pattern, std::string_view text) {
  // Both ends are found as the scan reaches them: a zero byte ends a string
  // early, and most patterns fail on their first characters, long before
  // either end.
  std::size_t n = text.size();
  std::size_t m = pattern.size();
  auto text_ends_at = [&](std::size_t t) {
    if (t < n && text[t] == '\0') n = t;
    return t >= n;
  };
  auto pattern_ends_at = [&](std::size_t j) {
    if (j < m && pattern[j] == '\0') m = j;
    return j >= m;
  };

  // A trailing run of two or more stars behaves like "?*": the stars before
  // the last one cannot match at the end of the text, the last one matches
  // whatever remains. The first star of such a run reads as "?", and the
  // pattern then ends after the run's second star.
  std::size_t question_at = std::string_view::npos;
  auto pattern_at = [&](std::size_t j) {
    if (question_at == std::string_view::npos && pattern[j] == '*' && !pattern_ends_at(j + 1) &&
        pattern[j + 1] == '*') {
      std::size_t end = j + 2;
      while (!pattern_ends_at(end) && pattern[end] == '*') ++end;
      if (end >= m) {
        question_at = j;
        m = j + 2;
      }
    }
    return j == question_at ? '?' : pattern[j];
  };

  // Greedy scan that backtracks only to the most recent star: a later star
  // can absorb whatever an earlier one would have, so earlier stars never
  // need another try. Each backtrack moves the star's anchor one character
  // on, which bounds the work by |pattern| * |text|.
  std::size_t t = 0;
  std::size_t p = 0;
  std::size_t star = std::string_view::npos;
  std::size_t anchor = 0;
  while (!text_ends_at(t)) {
    const char c = pattern_ends_at(p) ? '\0' : pattern_at(p);
    if (c == '*') {
      star = p++;
      anchor = t;
    } else if (c != '\0' && (c == '?' || c == text[t])) {
      ++t;
      ++p;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++anchor;
    } else {
      return false;
    }
  }
  while (!pattern_ends_at(p) && pattern_at(p) == '*') ++p;
  return pattern_ends_at(p);
}

}  // namespace marvoy
