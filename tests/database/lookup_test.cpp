/*
 * Tests TMarvoy's section search and property merge, both on the shared catalogue fixture and on
 * small files built by CapsFile. FindSection returns the chosen section name. Lookup also merges
 * that section's parent chain, root first, into the caller's list, keeping the lines already
 * there. Cases cover exact hits in any case, exact hits refused for a DefaultProperties parent,
 * the wildcard and digit passes, cycles, and a 100,000-section chain. The last test checks
 * agreement with the reference lookup on a generated file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/capabilities.h"
#include "reference/reference_lookup.h"
#include "support/caps_generator.h"
#include "support/list_lines.h"
#include "support/scratch_dir.h"

namespace marvoy {
namespace {

using testing::Lines;
using testing::LinesOf;
using testing::ScratchDir;

// The section Lookup returns is dropped here; only the merged lines are compared.
Lines PropertiesOf(TMarvoy& caps, const std::string& user_agent) {
  TStringList properties;
  caps.Lookup(user_agent, &properties);
  return LinesOf(properties);
}

// Sections in file order, "name" alone or "name|line|line...".
std::string CapsFile(const Lines& sections) {
  // For example, "A|x=1|y" gives "[A]", "x=1" and "y" as three lines, and "" gives "[]". Each
  // piece runs from just after a bar to the next bar, or to the end when find returns npos.
  std::string text;
  for (const std::string& section : sections) {
    std::size_t bar = section.find('|');
    text.append("[").append(section, 0, bar).append("]\n");
    while (bar != std::string::npos) {
      const std::size_t next = section.find('|', bar + 1);
      text.append(section, bar + 1, next == std::string::npos ? next : next - bar - 1).append("\n");
      bar = next;
    }
  }
  return text;
}

class CatalogueLookup : public ::testing::Test {
 protected:
  TMarvoy caps_{std::string(MARVOY_FIXTURES) + "/caps/catalogue.ini"};
};

TEST_F(CatalogueLookup, FindsTheSectionOfEachUserAgent) {
  struct Case {
    const char* user_agent;
    const char* section;
  };
  const Case cases[] = {
      {"Kit/5.1", "Kit/5*"},       // 'Tool ?.?*' fails the length test
      {"Kit/6.0", "Kit/*"},        // first pass; no digit generalisation
      {"tool 2.0", "tool 2.0"},    // exact hit keeps the user agent's case
      {"Info", "Info"},            // exact hit without parent
      {"Tool 3.0", "Tool ?.?*"},   // first pass
      {"Ab", "Ab*"},               // one character shorter than the pattern
      {"zx1", "*"},                // wildcard passes count case
      {"", "*"},                   //
      {"DefaultProperties", "*"},  // dropped names are no exact hit
      {"Group A", "*"},            //
  };
  for (const Case& c : cases) EXPECT_EQ(caps_.FindSection(c.user_agent), c.section) << c.user_agent;
}

TEST_F(CatalogueLookup, MergesTheParentChainRootFirst) {
  EXPECT_EQ(PropertiesOf(caps_, "Tool 2.0"),
            (Lines{"browser=Tool Two", "Platform=none", "Cookies=true", "parent=Group A",
                   "Version=2.0"}));
  EXPECT_EQ(PropertiesOf(caps_, "Kit/5.1"),
            (Lines{"Browser=Kit", "Platform=", "Cookies=false", "parent=Kit/*", "Version=5"}))
      << "an empty value replaces the inherited one and stays";
  EXPECT_EQ(PropertiesOf(caps_, "zx1"), (Lines{"Browser=Unknown", "Platform=none", "Cookies=false",
                                               "parent=DefaultProperties"}))
      << "the fallback section is read like any other";
}

TEST_F(CatalogueLookup, LinesAlreadyInTheListTakePartInTheMerge) {
  TStringList properties;
  properties.Append("COOKIES=x");
  properties.Append("Extra=1");
  // Info has no parent, so only its own line is added after the two lines already present.
  EXPECT_EQ(caps_.Lookup("Info", &properties), "Info");
  EXPECT_EQ(LinesOf(properties), (Lines{"COOKIES=x", "Extra=1", "Browser=Info Tool"}));
  // With no list to fill, Lookup returns an empty string instead of the section name.
  EXPECT_EQ(caps_.Lookup("Info", nullptr), "");
}

TEST(SectionLookup, DigitGeneralisedPassAndLengthTest) {
  ScratchDir dir;
  TMarvoy caps(dir.Write("zen.ini", CapsFile({"Zen 6.1*", "V", "D", "Kit/*", "Last"})));
  EXPECT_EQ(caps.FindSection("Zen 7.2"), "Zen 6.1*");
  EXPECT_EQ(caps.FindSection("Zen 6.1"), "Zen 6.1*");
  // "Zen 61" has 6 bytes where "Zen 6.1*" needs at least 7, so it misses in both passes. The file
  // has no "*" section, yet the miss still reports "*".
  EXPECT_EQ(caps.FindSection("Zen 61"), "*");
}

TEST(SectionLookup, ExactHitWhoseParentIsDefaultPropertiesFallsBack) {
  ScratchDir dir;
  TMarvoy caps(dir.Write(
      "dp.ini",
      CapsFile({"Info", "DefaultProperties|Browser=Default", "G", "Tool ?.?*|Browser=Pattern",
                "Tool 2.0|parent=\"DefaultProperties\"", "Other", "*|Browser=Fallback"})));
  EXPECT_EQ(caps.FindSection("Tool 2.0"), "*")
      << "the wildcard passes do not run after an exact hit";
  // The exact hit ignores case, so "TOOL 2.0" is refused just like "Tool 2.0". The quoted parent
  // value still counts as DefaultProperties.
  EXPECT_EQ(PropertiesOf(caps, "TOOL 2.0"), (Lines{"Browser=Fallback"}));
  EXPECT_EQ(caps.FindSection("Tool 2.1"), "Tool ?.?*");
}

TEST(SectionLookup, StarEntryInTheCatalogueLetsTheDigitPassRun) {
  ScratchDir dir;
  // Here "*" is an ordinary catalogue entry that matches anything. Yet "Zen 7.2" still gets the
  // digit pass's entry, so a match on "*" does not end the search.
  TMarvoy caps(dir.Write("star.ini", CapsFile({"First", "V", "D", "*", "Zen 6.1*", "Last"})));
  EXPECT_EQ(caps.FindSection("Zen 7.2"), "Zen 6.1*");
  EXPECT_EQ(caps.FindSection("qq"), "*");
}

TEST(SectionLookup, EmptySectionNameIsAnExactHitForTheEmptyUserAgent) {
  ScratchDir dir;
  TMarvoy caps(dir.Write("empty.ini", CapsFile({"A", "V", "D", "", "Zz*", "*|Browser=Fallback"})));
  // The expected catalogue leaves out the second, third and last sections and lists longer names
  // first.
  EXPECT_EQ(LinesOf(caps.Patterns()), (Lines{"Zz*", "A", ""}));
  EXPECT_EQ(caps.FindSection(""), "");
  EXPECT_EQ(PropertiesOf(caps, ""), Lines{}) << "no properties, and no fallback either";
}

TEST(PropertyResolution, WithoutAFallbackSectionTheListStaysAsGiven) {
  ScratchDir dir;
  TMarvoy caps(dir.Write("nofallback.ini", CapsFile({"A*", "V", "D", "B*", "Last"})));
  TStringList properties;
  properties.Append("kept=1");
  EXPECT_EQ(caps.Lookup("nothing matches", &properties), "*");
  EXPECT_EQ(LinesOf(properties), (Lines{"kept=1"}));
}

TEST(PropertyResolution, SelfReferencesAndCyclesEndTheChain) {
  ScratchDir dir;
  TMarvoy caps(dir.Write(
      "cycles.ini", CapsFile({"First", "V", "D", "Self|parent=Self|a=1", "Case|parent=CASE|b=2",
                              "A|parent=B|x=from A", "B|parent=A|x=from B|y=from B",
                              "Empty|a=1|=|=|;c", "Last"})));
  // For A, the walk reads A, then B, and stops at B's parent A. Merging root first, A's x replaces
  // B's in place while B's y stays, giving "parent=B", "x=from A", "y=from B".
  EXPECT_EQ(PropertiesOf(caps, "Self"), (Lines{"parent=Self", "a=1"}));
  EXPECT_EQ(PropertiesOf(caps, "Case"), (Lines{"parent=CASE", "b=2"}));
  EXPECT_EQ(PropertiesOf(caps, "A"), (Lines{"parent=B", "x=from A", "y=from B"}));
  EXPECT_EQ(PropertiesOf(caps, "B"), (Lines{"parent=A", "x=from B", "y=from B"}));
  // The two "=" lines end up as a single entry, and ";c" adds nothing.
  EXPECT_EQ(PropertiesOf(caps, "Empty"), (Lines{"a=1", "="}))
      << "an empty line is an empty name and value";
}

TEST(PropertyResolution, LongCyclicChainsNeedNoDeepRecursion) {
  constexpr int kChain = 100000;
  // Each of the 100,000 sections names the next as parent, and the last names C0. The walk from C0
  // therefore reads every section before it meets C0 again. Because the merge runs root first,
  // C0's own two lines win.
  std::string text = "[First]\n[V]\n[D]\n";
  for (int i = 0; i < kChain; ++i) {
    text += "[C" + std::to_string(i) + "]\nparent=C" + std::to_string((i + 1) % kChain) +
            "\nDepth=" + std::to_string(i) + "\n";
  }
  text += "[Last]\n";
  ScratchDir dir;
  TMarvoy caps(dir.Write("chain.ini", text));
  EXPECT_EQ(PropertiesOf(caps, "C0"), (Lines{"parent=C1", "Depth=0"}));
}

// A user agent with few keys reads their postings in short stretches; after
// hundreds of candidates that fail, the stretches have grown wider than
// the catalogue, and the last one still holds, in order, the entry that
// matches (once a crash in 32-bit builds, where the width overflowed).
TEST(SectionLookup, StretchesGrownPastTheCatalogueStillReachItsLastEntries) {
  // There are 600 entries that need "qq" after "zzzz" and 120 that need it after a "yyy" group.
  // The user agent holds "qq" only at its start, so all 720 fail and only "*zzzz*end" matches.
  std::string text = "[V]\n[DefaultProperties]\n[G]\n";
  for (int k = 100; k < 700; ++k) text += "[*zzzz*qq" + std::string(static_cast<std::size_t>(k), '?') + "*]\nx=a\n";
  for (const char group : std::string("bcdefghi")) {
    for (int k = 1; k <= 15; ++k) {
      text += std::string("[*yyy") + group + "*qq" + std::string(static_cast<std::size_t>(k + 20 * (group - 'b')), '?') +
              "*]\nx=b\n";
    }
  }
  text += "[*zzzz*end]\nx=match\n[*]\n";
  ScratchDir dir;
  TMarvoy caps(dir.Write("stretches.ini", text));
  const std::string agent = "qq" + std::string(1000, '.') + "zzzz yyyb yyyc yyyd yyye yyyf yyyg yyyh yyyi end";
  TStringList expected;
  const std::string section =
      reference::ReferenceLookup(caps.CapabilitiesIni(), caps.Patterns(), agent, expected, true);
  EXPECT_EQ(section, "*zzzz*end");
  TStringList actual;
  EXPECT_EQ(caps.Lookup(agent, &actual), section);
  EXPECT_EQ(LinesOf(actual), LinesOf(expected));
}

TEST(SectionLookup, AgreesWithTheLiteralLookupOnAGeneratedFile) {
  const testing::GeneratedCaps generated = testing::GenerateCapabilities(2000, 11);
  ScratchDir dir;
  TMarvoy caps(dir.Write("generated.ini", generated.text));
  const std::vector<std::string> agents = testing::GenerateUserAgents(generated.patterns, 4000, 12);
  int fallbacks = 0;
  for (const std::string& agent : agents) {
    TStringList expected;
    const std::string section =
        reference::ReferenceLookup(caps.CapabilitiesIni(), caps.Patterns(), agent, expected);
    TStringList actual;
    // ASSERT ends the test at the first user agent whose section or lines differ, and names that
    // user agent.
    ASSERT_EQ(caps.Lookup(agent, &actual), section) << agent;
    ASSERT_EQ(LinesOf(actual), LinesOf(expected)) << agent;
    fallbacks += section == "*";
  }
  // Between 1 and 1,999 fallbacks among the 4,000 user agents means both matches and misses were
  // checked.
  EXPECT_LT(fallbacks, 2000) << "most generated user agents should find a pattern";
  EXPECT_GT(fallbacks, 0);
}

}  // namespace
}  // namespace marvoy
