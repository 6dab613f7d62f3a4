/*
 * Matches text against a pattern, with '*' for any run of bytes and '?' for exactly one, recursing
 * over both zero-terminated strings and trying every split at each star.
 */
#include "reference/recursive_matcher.h"

namespace marvoy::reference {
namespace {

bool MatchFrom(const char* t, const char* p) {
  if (p[0] == '*' && p[1] == '\0') return true;
  if (*t == '\0' || *p == '\0') return *t == '\0' && *p == '\0';
  switch (*p) {
    case '*':
      return MatchFrom(t, p + 1) || MatchFrom(t + 1, p);
    case '?':
      return MatchFrom(t + 1, p + 1);
    default:
      return *t == *p && MatchFrom(t + 1, p + 1);
  }
}

}  // namespace

bool RecursiveMatchPattern(const std::string& pattern, const std::string& text) {
  return MatchFrom(text.c_str(), pattern.c_str());
}

}  // namespace marvoy::reference
