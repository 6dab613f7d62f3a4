// Wildcard matching of user agents against catalogue patterns.
#pragma once

#include <string_view>

namespace marvoy {

// True when `pattern` matches `text`. "*" stands for any run of characters
// (also none), "?" for exactly one; every other byte is literal and case
// counts. A zero byte ends either string. Strings of any length are matched
// whole.
//
// One rule differs from plain globbing: at the end of the text only an
// empty rest of pattern or a rest of exactly one "*" matches, so a pattern
// that ends in two or more stars needs at least one more character there
// ("ab**" matches "abc" but not "ab").
//
// Worst case O(|pattern| * |text|) steps, no allocation, no recursion.
bool MatchWildcard(std::string_view pattern, std::string_view text);

}  // namespace marvoy
