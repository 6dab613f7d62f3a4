/*
 * Tests MatchWildcard against a fixed table of pattern and text pairs, and against
 * reference::RecursiveMatchPattern, a backtracking oracle, over every short pair from small
 * alphabets and over random longer pairs built so that many of them match. The table pins the edge
 * cases: empty strings, repeated stars, case, bytes above 127, and a zero byte that ends either
 * string. The last two tests check long inputs directly, including many stars against thousands of
 * bytes, which the oracle could not finish in reasonable time.
 */
#include "database/wildcard_matcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "reference/recursive_matcher.h"

namespace marvoy {
namespace {

using reference::RecursiveMatchPattern;

TEST(WildcardMatcher, FollowsTheMatchingRules) {
  struct Case {
    std::string pattern;
    std::string text;
    bool match;
  };
  const Case cases[] = {
      {"Kit/5*", "Kit/5.1", true},
      {"*", "", true},
      {"ab*", "ab", true},
      {"ab**", "ab", false},
      {"ab**", "abc", true},
      {"a*?", "a", false},
      {"a?", "a", false},
      {"?", "", false},
      {"ABC*", "abcd", false},
      {"", "", true},
      {"", "x", false},
      {"x", "", false},
      {"*x", "yx", true},
      {"*x", "xy", false},
      {"*a*", "a", true},
      {"Zen ?.?*", "Zen 7.2", true},
      {"**", "", false},
      {"**", "z", true},
      {"a**b", "ab", true},
      {"*?", "", false},
      {"a*", "a*", true},
      {"?", "*", true},
      {"(*)", "(x)", true},
      {"\xE9*", "\xE9t\xE9", true},
      // A zero byte ends either string.
      {std::string("ab\0c", 4), "ab", true},
      {"ab", std::string("ab\0c", 4), true},
      {std::string("a*\0x", 4), std::string("abc\0y", 5), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchWildcard(c.pattern, c.text), c.match)
        << "'" << c.pattern << "' / '" << c.text << "'";
    // The oracle must give the expected answer as well, so a row that is wrong in both matchers
    // still fails against c.match.
    EXPECT_EQ(RecursiveMatchPattern(c.pattern, c.text), c.match) << "oracle: '" << c.pattern << "'";
  }
}

// Every string over `alphabet` of length 0 .. max_length.
std::vector<std::string> AllStrings(const std::string& alphabet, std::size_t max_length) {
  std::vector<std::string> all{""};
  // Strings are appended in order of length, so all[begin] walks them breadth first and the loop
  // stops at the first string of max_length.
  for (std::size_t begin = 0; all[begin].size() < max_length; ++begin) {
    for (char c : alphabet) all.push_back(all[begin] + c);
    // With an empty alphabet nothing is appended, and without this break all[begin] would read
    // past the end.
    if (begin + 1 == all.size()) break;
  }
  return all;
}

TEST(WildcardMatcher, AgreesWithTheRecursiveMatcherOnAllShortPairs) {
  const std::vector<std::string> patterns = AllStrings("ab*?", 6);
  const std::vector<std::string> texts = AllStrings("ab", 7);
  // 1 + 4 + 16 + 64 + 256 + 1024 + 4096 = 5461 patterns of length 0 to 6 over four symbols.
  ASSERT_EQ(patterns.size(), 5461u);
  // 2^8 - 1 = 255 texts of length 0 to 7 over two symbols.
  ASSERT_EQ(texts.size(), 255u);
  for (const std::string& pattern : patterns) {
    for (const std::string& text : texts) {
      ASSERT_EQ(MatchWildcard(pattern, text), RecursiveMatchPattern(pattern, text))
          << "'" << pattern << "' / '" << text << "'";
    }
  }
}

TEST(WildcardMatcher, AgreesWithTheRecursiveMatcherOnRandomLongerPairs) {
  // A fixed seed makes any failing pair repeatable.
  std::mt19937 random(20261212);
  auto pick = [&](const std::string& alphabet, std::size_t length) {
    std::string s;
    for (std::size_t i = 0; i < length; ++i) s += alphabet[random() % alphabet.size()];
    return s;
  };
  // The zero byte is appended separately because a string literal would end at it.
  const std::string pattern_alphabet = std::string("abc?*", 5) + std::string(1, '\0');
  int matches = 0;
  for (int round = 0; round < 200000; ++round) {
    // Texts are 1 to 40 bytes long, never empty, so the modulo by text.size() below is defined.
    std::string text = pick(std::string("abc\0", 4), 1 + random() % 40);
    // Build patterns from pieces of the text so that a good share match.
    std::string pattern = pick(pattern_alphabet, random() % 6);
    const std::size_t from = random() % text.size();
    // substr clamps a count that runs past the end of the text.
    pattern += text.substr(from, random() % 8);
    pattern += pick("ab?*", random() % 4);
    // Endings 0 and 3 add nothing, 1 appends "**" and 2 appends "?".
    const int ending = static_cast<int>(random() % 4);
    if (ending == 1) pattern += "**";
    if (ending == 2) pattern += "?";
    // The oracle backtracks without memory: keep its work small.
    if (std::count(pattern.begin(), pattern.end(), '*') > 5) continue;
    const bool expected = RecursiveMatchPattern(pattern, text);
    matches += expected;
    ASSERT_EQ(MatchWildcard(pattern, text), expected) << "'" << pattern << "' / '" << text << "'";
  }
  EXPECT_GT(matches, 1000) << "the generator should produce matching pairs too";
}

TEST(WildcardMatcher, LongStringsAreMatchedWhole) {
  const std::string text = std::string(300, 'x') + "END";
  // The 300 '?' take exactly the 300 'x', which leaves "END" to match literally.
  EXPECT_TRUE(MatchWildcard(std::string(300, '?') + "END", text));
  EXPECT_FALSE(MatchWildcard(std::string(300, '?') + "ENX", text));
  EXPECT_TRUE(MatchWildcard("*END", text));
  // The pattern needs 299 literal bytes, but the text has only 298.
  EXPECT_FALSE(MatchWildcard(std::string(299, 'x') + "*", std::string(298, 'x')));
}

TEST(WildcardMatcher, ManyStarsAgainstALongTextFinishQuickly) {
  // Exponential for a backtracker without memory; bounded here by
  // |pattern| * |text| steps. A hang shows up as a test timeout.
  const std::string text(4000, 'a');
  // A text made only of 'a' can never supply the final 'b'.
  EXPECT_FALSE(MatchWildcard("*a*a*a*a*a*a*b", text));
  EXPECT_TRUE(MatchWildcard("*a*a*a*a*a*a*a", text));
  std::string many_stars;
  for (int i = 0; i < 200; ++i) many_stars += "*a";
  // The 200 "*a" pairs fit easily into 4096 'a', so the result turns on the trailing 'b', after a
  // naive backtracker would already have tried a vast number of splits.
  EXPECT_FALSE(MatchWildcard(many_stars + "b", std::string(4096, 'a')));
}

}  // namespace
}  // namespace marvoy
