#include "database/shadowed_patterns.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "database/capabilities.h"
#include "support/scratch_dir.h"

namespace marvoy {
namespace {

using testing::ScratchDir;

// "index<by" for each shadowed entry of a catalogue given in catalogue order.
std::vector<std::string> Shadowed(const std::vector<std::string>& catalogue) {
  TStringList list;
  for (const std::string& entry : catalogue) list.Append(entry);
  std::vector<std::string> out;
  for (const TShadowedPattern& entry : FindShadowedPatterns(list).Entries) {
    out.push_back(std::to_string(entry.Index) + "<" + std::to_string(entry.ShadowedBy));
  }
  return out;
}

TEST(ShadowedPatterns, ReportsOnlyWhatAnEarlierEntryAlwaysTakes) {
  struct Case {
    std::vector<std::string> catalogue;
    std::vector<std::string> shadowed;
  };
  const Case cases[] = {
      {{"Kit/?.?*", "Kit/5.?*", "Kit/5.0*"}, {"1<0", "2<0"}},
      {{"Kit/5.?*", "Kit/?.?*"}, {}},  // the later one takes "Kit/6.0" too
      {{"Kit/?", "Kit/*"}, {}},        // "Kit/" is taken by the later one only
      {{"Kit/*", "Kit/?"}, {"1<0"}},   // the star takes the one byte
      {{"K*t*", "K?t?", "Kat?", "Ka*?"}, {"1<0", "2<0"}},
      {{"*t?", "?x?"}, {}},
      {{"Kit/**", "Kit/*"}, {}},       // longer: not tried on "Kit/"
      {{"kit/?*", "Kit/5*"}, {}},      // case counts
      {{"Kit/?*", "Kit/?*"}, {}},      // a repeated section is reported as such
      {{"Kit/?*", "Kit/5a"}, {}},      // no wildcard: only an exact hit reaches it
      {{"*", "?", "*", ""}, {"1<0"}},  // "*" takes every user agent
      {{std::string("K?\0*", 4), std::string("Ka\0*", 4)}, {}},  // a zero byte ends the pattern
      {{"a?c*", "ab?*", "abc*"}, {"2<0"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Shadowed(c.catalogue), c.shadowed) << ::testing::PrintToString(c.catalogue);
  }
}

TEST(ShadowedPatterns, StopsAtTheComparisonBudget) {
  TStringList list;
  for (int i = 0; i < 50; ++i) list.Append("K?/" + std::to_string(i % 10) + "*");
  EXPECT_TRUE(FindShadowedPatterns(list).Complete);
  const TShadowedPatterns cut = FindShadowedPatterns(list, 20);
  EXPECT_FALSE(cut.Complete);
}

// Whatever the catalogue, no entry reported shadowed is ever the section of
// a user agent: every user agent over a small alphabet is looked up.
TEST(ShadowedPatterns, NoShadowedEntryEverDecidesALookup) {
  std::mt19937 random(7);
  const std::string pattern_bytes = "a1*?";
  const std::string text_bytes = "ab12";
  std::vector<std::string> user_agents{""};
  for (std::size_t begin = 0, length = 1; length <= 5; ++length) {
    const std::size_t end = user_agents.size();
    for (std::size_t i = begin; i < end; ++i) {
      for (const char c : text_bytes) user_agents.push_back(user_agents[i] + c);
    }
    begin = end;
  }

  ScratchDir dir;
  int reported = 0;
  for (int round = 0; round < 200; ++round) {
    std::string text = "[Version]\n[DefaultProperties]\n[Group]\n";
    for (int n = 0; n < 8; ++n) {
      std::string pattern;
      const int length = 1 + static_cast<int>(random() % 4);
      for (int k = 0; k < length; ++k) pattern += pattern_bytes[random() % pattern_bytes.size()];
      text += "[" + pattern + "]\n";
    }
    text += "[*]\n";
    TMarvoy caps(dir.Write("caps.ini", text));
    // By name; a name that also stands at a live position may answer.
    const TStrings& patterns = caps.Patterns();
    std::set<std::string> shadowed;
    std::set<int> positions;
    for (const TShadowedPattern& entry : FindShadowedPatterns(patterns).Entries) {
      shadowed.insert(patterns.LineAt(entry.Index));
      positions.insert(entry.Index);
    }
    for (int i = 0; i < patterns.Count(); ++i) {
      if (positions.count(i) == 0) shadowed.erase(patterns.LineAt(i));
    }
    reported += static_cast<int>(shadowed.size());
    for (const std::string& user_agent : user_agents) {
      ASSERT_EQ(shadowed.count(caps.FindSection(user_agent)), 0u)
          << "user agent '" << user_agent << "' in\n"
          << text;
    }
  }
  EXPECT_GT(reported, 30) << "the check above must see shadowed entries to mean anything";
}

}  // namespace
}  // namespace marvoy
