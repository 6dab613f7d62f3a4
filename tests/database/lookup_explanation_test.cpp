/*
 * Checks what ExplainLookup reports about one lookup. It reports which step decided, which
 * catalogue entry and index that was, and the parent chain listed root first with the reason it
 * ended. It also names the section that supplied each merged property. Small hand-written files
 * pin down single cases, including cycles, a missing parent and a missing fallback section. A
 * generated file checks that the explanation always gives the same section and lines as
 * TMarvoy::Lookup.
 */
#include "database/lookup_explanation.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "reference/reference_lookup.h"
#include "support/caps_generator.h"
#include "support/list_lines.h"
#include "support/scratch_dir.h"

namespace marvoy {
namespace {

using testing::Lines;
using testing::ScratchDir;

// "name=section" per property, in list order.
Lines SourcesOf(const TLookupExplanation& explanation) {
  Lines out;
  for (const TPropertySource& source : explanation.Sources) {
    out.push_back(source.Line.substr(0, source.Line.find('=')) + "=" + source.Section);
  }
  return out;
}

TEST(LookupExplanation, NamesTheStepThatDecided) {
  TMarvoy caps(std::string(MARVOY_FIXTURES) + "/caps/catalogue.ini");
  struct Case {
    const char* user_agent;
    TLookupStep step;
    const char* pattern;
    int index;
  };
  // Catalogue: 'Tool ?.?*', 'Tool 2.0', 'Kit/5*', 'Kit/*', 'Info', 'Ab*', 'Zx*'.
  const Case cases[] = {
      {"tool 2.0", TLookupStep::Exact, "Tool 2.0", 1},
      {"ab*", TLookupStep::ExactRefused, "Ab*", 5},  // parent is DefaultProperties
      {"Kit/5.1", TLookupStep::Wildcard, "Kit/5*", 2},
      {"Tool 3.0", TLookupStep::Wildcard, "Tool ?.?*", 0},
      {"zx1", TLookupStep::Fallback, "", -1},
  };
  // "ab*" is an exact hit on "Ab*" despite the case, but it is refused because its parent is
  // DefaultProperties. "zx1" reaches the fallback, which is reported with an empty pattern and
  // index -1.
  for (const Case& c : cases) {
    const TLookupExplanation explanation = ExplainLookup(caps, c.user_agent);
    EXPECT_EQ(explanation.Step, c.step) << c.user_agent;
    EXPECT_EQ(explanation.Pattern, c.pattern) << c.user_agent;
    EXPECT_EQ(explanation.CatalogueIndex, c.index) << c.user_agent;
  }

  // Each source keeps its property's place in the list but names the section whose value stayed.
  // So "browser", first in the list, is credited to Tool 2.0 rather than to the root.
  const TLookupExplanation tool = ExplainLookup(caps, "Tool 2.0");
  EXPECT_EQ(tool.Chain, (Lines{"DefaultProperties", "Group A", "Tool 2.0"}));
  EXPECT_EQ(tool.ChainEnd, TChainEnd::NoParent);
  EXPECT_EQ(SourcesOf(tool), (Lines{"browser=Tool 2.0", "Platform=DefaultProperties",
                                    "Cookies=Group A", "parent=Tool 2.0", "Version=Tool 2.0"}));
}

TEST(LookupExplanation, ShowsTheDigitPassWithTheGeneralisedEntry) {
  ScratchDir dir;
  TMarvoy caps(
      dir.Write("caps.ini", "[V]\n[DefaultProperties]\n[G]\n[Zen 6.1*]\nx=1\n[Kit/*]\n[*]\n"));
  // No entry matches "Zen 7.2" as written. The digit pass reads "Zen 6.1*" with its digits as "?",
  // reports that reading in Generalised, and keeps the entry's own name as the section.
  const TLookupExplanation explanation = ExplainLookup(caps, "Zen 7.2");
  EXPECT_EQ(explanation.Step, TLookupStep::Digits);
  EXPECT_EQ(explanation.Section, "Zen 6.1*");
  EXPECT_EQ(explanation.Generalised, "Zen ?.?*");
  EXPECT_EQ(explanation.CatalogueIndex, 0);
}

TEST(LookupExplanation, SaysWhereAndWhyTheChainEnded) {
  ScratchDir dir;
  TMarvoy caps(dir.Write("caps.ini",
                         "[V]\n[DefaultProperties]\n[G]\n"
                         "[A*]\nparent=B*\na=A\n[B*]\nparent=A*\nb=B\na=B\n"  // a cycle
                         "[C*]\nparent=Nowhere\nc=C\n"
                         "[D*]\nparent=d*\nd=D\n"  // itself, in other letters
                         "[Last]\n"));
  struct Case {
    const char* user_agent;
    Lines chain;
    TChainEnd end;
    const char* end_parent;
    Lines sources;
  };
  // For "Ax" the walk reads A*, then B*, then stops because B*'s parent A* is already on the
  // chain, so A*'s "a" wins. "d*" names D* itself. The last case needs a section "*" that this
  // file lacks.
  const Case cases[] = {
      {"Ax", {"B*", "A*"}, TChainEnd::AlreadyOnChain, "A*", {"parent=A*", "b=B*", "a=A*"}},
      {"Cx", {"Nowhere", "C*"}, TChainEnd::MissingParent, "Nowhere", {"parent=C*", "c=C*"}},
      {"Dx", {"d*", "D*"}, TChainEnd::AlreadyOnChain, "d*", {"parent=D*", "d=D*"}},
      {"none", {"*"}, TChainEnd::MissingSection, "", {}},  // no section "*" at all
  };
  for (const Case& c : cases) {
    const TLookupExplanation explanation = ExplainLookup(caps, c.user_agent);
    EXPECT_EQ(explanation.Chain, c.chain) << c.user_agent;
    EXPECT_EQ(explanation.ChainEnd, c.end) << c.user_agent;
    EXPECT_EQ(explanation.ChainEndParent, c.end_parent) << c.user_agent;
    EXPECT_EQ(SourcesOf(explanation), c.sources) << c.user_agent;
  }
}

// The explanation never contradicts the lookup: same section, same
// properties, and its own literal walk reaches the same section.
TEST(LookupExplanation, AgreesWithLookupOnAGeneratedFile) {
  const testing::GeneratedCaps generated = testing::GenerateCapabilities(800, 21);
  ScratchDir dir;
  TMarvoy caps(dir.Write("caps.ini", generated.text));
  std::vector<std::string> agents = testing::GenerateUserAgents(generated.patterns, 1500, 22);
  agents.push_back("Firefox Family");  // listed, literal, parent DefaultProperties
  // operator[] starts an unseen step at 0, so any step that never decided fails the check below.
  std::map<TLookupStep, int> steps;
  for (const std::string& user_agent : agents) {
    const TLookupExplanation explanation = ExplainLookup(caps, user_agent);
    TStringList properties;
    EXPECT_EQ(explanation.Section, caps.Lookup(user_agent, &properties)) << user_agent;
    EXPECT_EQ(explanation.Properties, testing::LinesOf(properties)) << user_agent;
    EXPECT_EQ(explanation.Sources.size(), explanation.Properties.size());
    EXPECT_EQ(explanation.Chain.back(), explanation.Section);
    // A negative index means no catalogue entry decided, so there is no catalogue line to compare.
    if (explanation.CatalogueIndex >= 0) {
      EXPECT_EQ(caps.Patterns().LineAt(explanation.CatalogueIndex), explanation.Pattern);
    }
    ++steps[explanation.Step];
  }
  for (const TLookupStep step :
       {TLookupStep::Exact, TLookupStep::ExactRefused, TLookupStep::Wildcard, TLookupStep::Digits,
        TLookupStep::Fallback}) {
    EXPECT_GT(steps[step], 0) << StepName(step);
  }
}

}  // namespace
}  // namespace marvoy
