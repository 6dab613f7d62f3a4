#include "platform/text_collation.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/ini_file.h"

namespace marvoy {
namespace {

TEST(TextCollation, LocaleEqualityFoldsAsciiAndWindows1252LetterPairs) {
  struct Case {
    std::string a;
    std::string b;
    bool equal;
  };
  const Case cases[] = {
      {"BROWSER", "browser", true},
      {"", "", true},
      {"ab", "abc", false},
      {"\xC0\xDE", "\xE0\xFE", true},  // A-grave, thorn
      {"\xD7", "\xF7", false},         // multiplication and division signs are no pair
      {"\x8A\x8C\x8E\x9F", "\x9A\x9C\x9E\xFF", true},
      {"\xDF", "\xFF", false},  // sharp s has no upper-case partner here
      {std::string("a\0b", 3), std::string("A\0B", 3), true},
      {std::string("a\0b", 3), std::string("a\0c", 3), false},
      {"[", "{", false},  // bytes next to the letters do not fold
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::LocaleTextEqual(c.a, c.b), c.equal) << c.a << " / " << c.b;
    // An index keyed by the collation key must find exactly the equal texts.
    EXPECT_EQ(platform::CollationKey(c.a) == platform::CollationKey(c.b), c.equal)
        << c.a << " / " << c.b;
  }
}

// No expected answers: whatever the platform's collation decides, equal
// keys must mean equal texts and unequal keys unequal ones, for every pair.
TEST(TextCollation, CollationKeysAgreeWithLocaleEqualityOnEveryPair) {
  using namespace std::string_literals;
  const std::string texts[] = {
      "", "a", "A", "ab", "AB", "aB", "abc", "ABC ", " abc", "browser", "BROWSER", "Browser=",
      "\xC0", "\xE0", "\xC4rger", "\xE4RGER", "\xDF", "ss", "SS", "\xFF", "\x9F", "\x8A", "\x9A",
      "\xD7", "\xF7", "\xE6", "ae", "\xC9t\xE9", "ETE", "\xB9", "1", "co-op", "coop", "@", "`",
      "\0"s, "a\0b"s, "A\0B"s, "a\0c"s, "ab\0"s, "\0ab"s, "a\0\0b"s,
  };
  for (const std::string& a : texts) {
    const std::string key_a = platform::CollationKey(a);
    for (const std::string& b : texts) {
      EXPECT_EQ(platform::LocaleTextEqual(a, b), key_a == platform::CollationKey(b))
          << ::testing::PrintToString(a) << " / " << ::testing::PrintToString(b);
    }
  }
}

// The key written into a caller's buffer is the same key; a buffer too
// small gets only the size it needs.
TEST(TextCollation, KeysIntoABufferAreTheKeysOrTheirSize) {
  using namespace std::string_literals;
  for (const std::string& text : {""s, "a"s, "Browser"s, "\xC4rger co-op"s, "a\0B"s, std::string(300, 'x')}) {
    const std::string key = platform::CollationKey(text);
    std::string buffer(key.size() + 8, '#');
    ASSERT_EQ(platform::CollationKeyInto(text, buffer.data(), buffer.size()), key.size()) << text;
    EXPECT_EQ(buffer.substr(0, key.size()), key) << text;
    if (key.empty()) continue;
    std::string small(key.size() - 1, '#');
    EXPECT_EQ(platform::CollationKeyInto(text, small.data(), small.size()), key.size()) << text;
  }
}

TEST(TextCollation, AsciiEqualityFoldsOnlyAToZ) {
  EXPECT_TRUE(AsciiTextEqual("SECTION", "section"));
  EXPECT_FALSE(AsciiTextEqual("\xC0", "\xE0"));
  EXPECT_FALSE(AsciiTextEqual("@", "`"));
  EXPECT_FALSE(AsciiTextEqual("ab", "a"));
}

}  // namespace
}  // namespace marvoy
