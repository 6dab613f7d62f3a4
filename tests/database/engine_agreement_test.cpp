// The engine against the literal reference lookup: every user agent must
// get the same section and the same property list, line for line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/capabilities.h"
#include "reference/reference_lookup.h"
#include "support/agent_corpus.h"
#include "support/caps_generator.h"
#include "support/dice.h"
#include "support/list_lines.h"
#include "support/odd_caps.h"
#include "support/realistic_caps.h"
#include "support/scratch_dir.h"

namespace marvoy {
namespace {

using testing::LinesOf;
using testing::ScratchDir;

std::string Printable(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F) {
      out += c;
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

// Some requests arrive with lines already in the list; they take part in
// the merge, so both engines get the same ones.
void Prefill(int n, TStrings& list) {
  if (n % 7 != 3) return;
  list.Append("browser=earlier");
  list.Append("no separator");
  list.Append("=empty name");
  list.Append("VERSION=0");
}

// Checks every agent; returns how many fell back to "*", -1 at the first
// disagreement.
int ExpectAgreement(TMarvoy& caps, const std::vector<std::string>& agents,
                    bool bounded_matcher = false) {
  int fallbacks = 0;
  for (std::size_t n = 0; n < agents.size(); ++n) {
    const std::string& agent = agents[n];
    TStringList expected;
    Prefill(static_cast<int>(n), expected);
    const std::string section =
        reference::ReferenceLookup(caps.CapabilitiesIni(), caps.Patterns(), agent, expected,
                                   bounded_matcher);
    TStringList actual;
    Prefill(static_cast<int>(n), actual);
    const std::string found = caps.Lookup(agent, &actual);
    EXPECT_EQ(found, section) << "user agent " << Printable(agent);
    EXPECT_EQ(LinesOf(actual), LinesOf(expected)) << "user agent " << Printable(agent);
    if (found != section || LinesOf(actual) != LinesOf(expected)) return -1;
    fallbacks += section == "*";
  }
  return fallbacks;
}

TEST(EngineAgreement, GeneratedFileWithTenThousandUserAgents) {
  const testing::GeneratedCaps generated = testing::GenerateCapabilities(1500, 21);
  ScratchDir dir;
  TMarvoy caps(dir.Write("generated.ini", generated.text));
  const int fallbacks =
      ExpectAgreement(caps, testing::GenerateUserAgents(generated.patterns, 10000, 22));
  EXPECT_GT(fallbacks, 0);
  EXPECT_LT(fallbacks, 5000) << "most user agents should find a pattern";
}

TEST(EngineAgreement, RealisticFileWithRealMutatedAndAdversarialUserAgents) {
  const std::vector<std::string> real =
      testing::ReadUserAgents(std::string(MARVOY_FIXTURES) + "/user_agents/real_user_agents.txt");
  ASSERT_GT(real.size(), 50u);
  const testing::RealisticCaps generated = testing::GenerateRealisticCapabilities(real, 1200, 5);
  ScratchDir dir;
  TMarvoy caps(dir.Write("realistic.ini", generated.text));
  const int real_fallbacks = ExpectAgreement(caps, real);
  EXPECT_GE(real_fallbacks, 0);
  EXPECT_LT(real_fallbacks, static_cast<int>(real.size()) / 3) << "real user agents should find patterns";
  // Patterns with many stars make the recursive matcher slow on long user
  // agents, exponentially so on adversarial ones; the walks with the
  // bounded matcher give the literal answers too (the matcher tests show it).
  EXPECT_GE(ExpectAgreement(caps, testing::MutateUserAgents(real, 2500, 6), /*bounded_matcher=*/true),
            0);
  // Every third adversarial user agent: each costs the literal walks
  // thousands of matches over 4096 bytes.
  const std::vector<std::string> adversarial =
      testing::AdversarialUserAgents(real, generated.patterns, 7);
  std::vector<std::string> sample;
  for (std::size_t i = 0; i < adversarial.size(); i += 3) sample.push_back(adversarial[i]);
  EXPECT_GE(ExpectAgreement(caps, sample, /*bounded_matcher=*/true), 0);
}

// The prefilter refuses most candidates on a few bytes at the end of their
// leading segment, on the last bytes of their trailing one ("?" and, in the
// digit pass, digits left out) and on their length. Leading segments longer
// than the part it keeps, wildcards among the kept bytes, and user agents
// that differ just inside or outside them must still get the literal answers.
TEST(EngineAgreement, LeadingAndTrailingSegmentsNearTheBytesThePrefilterKeeps) {
  std::string head;
  for (int i = 0; head.size() < 1100; ++i) head += static_cast<char>('a' + i % 23);
  auto changed = [](std::string text, std::size_t at) {
    text[at] = text[at] == 'Z' ? 'Y' : 'Z';
    return text;
  };
  const std::string long_head = head + "*";
  const std::string shorter_head = head.substr(0, 1000) + "?*";
  const std::string text = "[V]\n[DefaultProperties]\n[G]\n[" + long_head + "]\nx=1\n[" + shorter_head +
                           "]\nx=2\n[*Gecko/2010 Firefox/3?]\nx=3\n[*Firefox/3??]\nx=4\n"
                           "[Opera/*Presto]\nx=5\n[O*o]\nx=6\n[Kit/5?7 *]\nx=7\n[*Build/?4]\nx=8\n[*]\n";
  ScratchDir dir;
  TMarvoy caps(dir.Write("ends.ini", text));
  const struct {
    std::string agent;
    std::string section;
  } cases[] = {
      {head + "tail", long_head},
      {changed(head, 253) + "tail", "*"},  // inside the kept bytes
      {changed(head, 600) + "tail", "*"},  // beyond them
      {changed(head, 1000) + "tail", shorter_head},
      {changed(head, 1050) + "tail", shorter_head},
      {changed(head, 3), "*"},
      {head.substr(0, 1022), shorter_head},
      {"Kit/517 x", "Kit/5?7 *"},
      {"Kit/518 x", "Kit/5?7 *"},  // digits as "?"
      {"Kit/51x x", "Kit/5?7 *"},
      {"Kit/517x", "*"},
      {"a Build/x4", "*Build/?4"},
      {"a Build/x5", "*Build/?4"},
      {"a Build/4", "*"},
      {"Mozilla Gecko/2010 Firefox/31", "*Gecko/2010 Firefox/3?"},
      {"Mozilla Gecko/2011 Firefox/31", "*Gecko/2010 Firefox/3?"},
      {"Mozilla Gecko/Firefox/312", "*Firefox/3??"},
      {"Mozilla Gecko/2011 Firefox/3", "*"},
      {"Opera/9 Presto", "Opera/*Presto"},
      {"Opera/9 Prest", "*"},
      {"Oo", "O*o"},
      {"O", "*"},
  };
  std::vector<std::string> agents;
  for (const auto& c : cases) {
    EXPECT_EQ(caps.FindSection(c.agent), c.section) << c.agent.substr(0, 40);
    agents.push_back(c.agent);
  }
  EXPECT_GE(ExpectAgreement(caps, agents), 0);
}

// Entries whose text up to the second (or third) "*" reads the same share a
// lead; once a lead's last middle segment fits nowhere, its other entries
// are refused unread. A segment that fits only where a longer trailing
// segment must lie fails that entry alone, and digits tell leads apart
// outside the digit pass.
TEST(EngineAgreement, EntriesSharingALeadFailTogetherOnlyWhereTheLeadFitsNowhere) {
  const std::string text =
      "[V]\n[DefaultProperties]\n[G]\n"
      "[H*xy*yz]\nx=1\n[H*xy*z]\nx=2\n[H*ab*cd*dz]\nx=8\n[H*ab*cd*z]\nx=9\n"
      "[H1*ab*c]\nx=3\n[H2*ab*c]\nx=4\n"
      "[Mozilla/5.0 (*Win64? x64) AppleWebKit/*Chrome/1?0*]\nx=5\n"
      "[Mozilla/5.0 (*Win64? x64) AppleWebKit/*Edge*]\nx=6\n"
      "[Mozilla/5.0 (*Win64? x64) AppleWebKit/*]\nx=7\n[*]\n";
  ScratchDir dir;
  TMarvoy caps(dir.Write("leads.ini", text));
  const struct {
    std::string agent;
    std::string section;
  } cases[] = {
      {"Hqqqqxyz", "H*xy*z"},
      {"Hqqqxyyz", "H*xy*yz"},
      {"Hqqabqqcdz", "H*ab*cd*z"},
      {"Hqqabqcddz", "H*ab*cd*dz"},
      {"H2qqabc", "H2*ab*c"},
      {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Chrome/120.0", "Mozilla/5.0 (*Win64? x64) AppleWebKit/*Chrome/1?0*"},
      {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Edge/18", "Mozilla/5.0 (*Win64? x64) AppleWebKit/*Edge*"},
      {"Mozilla/5.0 (Windows NT 10.0; Win64; x64)AppleWebKit/ Chrome/120.0 Edge", "*"},
      {"Mozilla/5.0 (X11; Win64; x64) AppleWebKit/ Firefox", "Mozilla/5.0 (*Win64? x64) AppleWebKit/*"},
  };
  std::vector<std::string> agents = {"H3qqabc", "Hxyz"};  // the digit pass; too short for any
  for (const auto& c : cases) {
    EXPECT_EQ(caps.FindSection(c.agent), c.section) << c.agent;
    agents.push_back(c.agent);
  }
  EXPECT_GE(ExpectAgreement(caps, agents), 0);
}

// A candidate's key run must have the bytes of its segment beside it (before
// it, or after it where more of the segment lies there) at one of the
// places where the user agent holds the run; "?" and, in the digit pass,
// digits there stand for any byte. A run held at many places is not
// checked at all.
TEST(EngineAgreement, KeyRunsNeedTheirSegmentsBytesBesideThemAtOneOfTheirPlaces) {
  const std::string text =
      "[V]\n[DefaultProperties]\n[G]\n"
      "[*ab?Qzxyw*]\nx=1\n[*Vwxyz?uv*]\nx=2\n[*7Kqrst5*]\nx=3\n[*]\n";
  ScratchDir dir;
  TMarvoy caps(dir.Write("context.ini", text));
  std::string many;  // the run at more places than are checked, its bytes at the last
  for (int i = 0; i < 12; ++i) many += "Vwxyz ";
  const struct {
    std::string agent;
    std::string section;
  } cases[] = {
      {"- ab!Qzxyw -", "*ab?Qzxyw*"},
      {"- aX!Qzxyw -", "*"},
      {"Qzxyw ab!Qzxyw", "*ab?Qzxyw*"},  // the second place has them
      {"b!Qzxyw ab", "*"},
      {"x Vwxyz.uv y", "*Vwxyz?uv*"},
      {"Vwxyz Vwxyz+uv", "*Vwxyz?uv*"},
      {"Vwxyz+u", "*"},
      {"Vwxyz+uv Vwxyz", "*Vwxyz?uv*"},
      {many + "Vwxyz+uv", "*Vwxyz?uv*"},
      {many, "*"},
      {"- 7Kqrst5 -", "*7Kqrst5*"},
      {"- 3Kqrst9 -", "*7Kqrst5*"},
      {"- xKqrst9 -", "*7Kqrst5*"},  // any byte, in the digit pass
      {"Kqrst9 -", "*"},
  };
  std::vector<std::string> agents;
  for (const auto& c : cases) {
    EXPECT_EQ(caps.FindSection(c.agent), c.section) << c.agent;
    agents.push_back(c.agent);
  }
  EXPECT_GE(ExpectAgreement(caps, agents), 0);
}

// In the digit pass only the first of the entries that read alike (digits
// as "?") is tried; an entry that differs from another only by a byte just
// outside the digits, or a high byte whose low bits are a digit's, reads
// otherwise and must stay, whichever of the two comes first.
TEST(EngineAgreement, DigitPassKeepsEntriesThatDifferByABytePastTheDigits) {
  for (const char neighbour : {'/', ':', '\xB0', '\xB9', '\xBA'}) {
    const std::string other = std::string("ab") + neighbour + "*";
    for (const bool other_first : {true, false}) {
      const std::string entries = other_first ? "[" + other + "]\nx=0\n[ab1*]\nx=1\n" : "[ab1*]\nx=1\n[" + other + "]\nx=0\n";
      ScratchDir dir;
      TMarvoy caps(dir.Write("digits.ini", "[V]\n[DefaultProperties]\n[G]\n" + entries + "[*]\n"));
      EXPECT_EQ(caps.FindSection("ab9x"), "ab1*") << Printable(other) << (other_first ? " first" : " second");
      EXPECT_GE(ExpectAgreement(caps, {"ab9x", std::string("ab") + neighbour + "x", "ab1x", "ab?x"}), 0);
    }
  }
}

// Segments placed greedily decide a match, except that the matcher reads
// a trailing run of two or more stars as "?*": such an entry needs a byte
// after its last segment, in both passes.
TEST(EngineAgreement, TrailingStarRunsNeedOneMoreByte) {
  ScratchDir dir;
  TMarvoy caps(dir.Write("stars.ini", "[V]\n[DefaultProperties]\n[G]\n[ab**]\nx=1\n[ab*]\nx=2\n[c*d7***]\nx=3\n[*]\n"));
  const struct {
    std::string agent;
    std::string section;
  } cases[] = {
      {"ab", "ab*"},         {"abx", "ab**"},         {"cqqqd7", "*"},
      {"cqd7xy", "c*d7***"}, {"cqqqd5", "*"},          {"cqd5xy", "c*d7***"},
  };
  std::vector<std::string> agents;
  for (const auto& c : cases) {
    EXPECT_EQ(caps.FindSection(c.agent), c.section) << c.agent;
    agents.push_back(c.agent);
  }
  EXPECT_GE(ExpectAgreement(caps, agents), 0);
}

// Segments are compared a word at a time: a user agent byte that differs
// from the pattern's only in its high bit must still refuse the match,
// wherever it lies in the segment, in both passes.
TEST(EngineAgreement, SegmentBytesDifferingOnlyInTheirHighBitRefuseTheMatch) {
  const std::string segment = "abcd?fghijklmnopq7rs";
  ScratchDir dir;
  TMarvoy caps(dir.Write("bits.ini", "[V]\n[DefaultProperties]\n[G]\n[*" + segment + "*]\nx=1\n[*]\n"));
  std::vector<std::string> agents = {"- " + segment + " -"};
  EXPECT_EQ(caps.FindSection(agents.front()), "*" + segment + "*");
  for (std::size_t i = 0; i < segment.size(); ++i) {
    if (segment[i] == '?' || segment[i] == '7') continue;  // any byte (the digit in the digit pass)
    std::string flipped = segment;
    flipped[i] = static_cast<char>(flipped[i] ^ 0x80);
    agents.push_back("- " + flipped + " -");
    EXPECT_EQ(caps.FindSection(agents.back()), "*") << "byte " << i;
  }
  EXPECT_GE(ExpectAgreement(caps, agents), 0);
}

// A key's anchor lies within the first 2,048 bytes of its run: a long run
// whose rarest bytes lie further in is still found, from its start.
TEST(EngineAgreement, RunsLongerThanAnAnchorsReachStillMatch) {
  const std::string run = std::string(2500, 'k') + "Qz!X" + std::string(600, 'k');
  ScratchDir dir;
  TMarvoy caps(dir.Write("long.ini", "[V]\n[DefaultProperties]\n[G]\n[*" + run + "*]\nx=1\n[*]\n"));
  std::string altered = run;
  altered[2502] = '?';
  const std::string dash = "-";
  const std::vector<std::string> agents = {dash + " " + run + " -", dash + run, dash + " " + altered + " -",
                                           dash + run.substr(1)};
  EXPECT_EQ(caps.FindSection(agents[0]), "*" + run + "*");
  EXPECT_EQ(caps.FindSection(agents[1]), "*" + run + "*");
  EXPECT_EQ(caps.FindSection(agents[2]), "*");
  EXPECT_EQ(caps.FindSection(agents[3]), "*");
  EXPECT_GE(ExpectAgreement(caps, agents), 0);
}

// A user agent pieced together from the catalogue's rare runs holds the
// keys of thousands of entries but mostly lacks their common runs; an entry
// holding a common run that the user agent lacks, or a longer run around
// one ("Mobile Safari/" around "Safari/"), is refused unread, and only
// those.
TEST(EngineAgreement, CommonRunsAUserAgentLacksRefuseOnlyTheEntriesHoldingThem) {
  std::string text = "[V]\n[DefaultProperties]\n[G]\n";
  std::vector<std::string> tags;
  for (char a = 'b'; a <= 'z'; a += 2) {
    for (char b = 'c'; b <= 'k'; b += 2) tags.push_back(std::string("Tq") + a + b);
  }
  // Longest first in the catalogue: the mobile entries, then those with a
  // plain " Safari/", then Gecko.
  for (const std::string& tag : tags) text += "[*" + tag + "*Mobile Safari/*Chrome/*]\n";
  for (const std::string& tag : tags) text += "[*" + tag + "* Safari/*Edge*]\n";
  for (const std::string& tag : tags) text += "[*" + tag + "*Gecko*]\n";
  text += "[*]\n";
  ScratchDir dir;
  TMarvoy caps(dir.Write("common.ini", text));
  std::string soup = "Mozilla/5.0 (";
  for (const std::string& tag : tags) soup += tag + " ";
  // Which of the three kinds of entry the user agent gets (whichever tag
  // comes first in the catalogue).
  auto kind_of = [&](const std::string& agent) {
    const std::string section = caps.FindSection(agent);
    return section.size() > 5 && section.compare(0, 3, "*Tq") == 0 ? section.substr(5) : section;
  };
  const struct {
    std::string agent;
    std::string kind;
  } cases[] = {
      {soup + "Gecko", "*Gecko*"},
      {soup + "Mobile Safari/ Chrome/ Edge", "*Mobile Safari/*Chrome/*"},
      {soup + "Mobile Safari/ Edge Gecko", "* Safari/*Edge*"},  // " Safari/" within
      {soup + "-Safari/ Edge Gecko", "*Gecko*"},
      {soup + "Chrome/ Edge", "*"},
      {"Tqbc Tqdc Safari/ Mobile Edge Chrome/", "* Safari/*Edge*"},  // few keys
      {"Tqbc Mobile Safari/ Chrome/ (mobile)", "*Mobile Safari/*Chrome/*"},
  };
  std::vector<std::string> agents;
  for (const auto& c : cases) {
    EXPECT_EQ(kind_of(c.agent), c.kind) << c.agent;
    agents.push_back(c.agent);
  }
  EXPECT_GE(ExpectAgreement(caps, agents), 0);
}

// A long user agent looks its windows up in steps over the whole text; the
// one window that holds the matching entry's run may be its first, its
// last or any between, among hundreds that hold other entries' windows.
TEST(EngineAgreement, LongUserAgentsFindTheRunAnywhereAmongOthersWindows) {
  std::string text = "[V]\n[DefaultProperties]\n[G]\n";
  std::vector<std::string> tags;
  for (char a = 'b'; a <= 'z'; ++a) {
    for (char b = 'c'; b <= 'k'; ++b) tags.push_back(std::string("Tq") + a + b);
  }
  for (const std::string& tag : tags) text += "[*" + tag + "!*]\n";
  // A run of four bytes is its own anchor: at the text's end, the last window.
  text += "[*Zqx!*]\n[*]\n";
  ScratchDir dir;
  TMarvoy caps(dir.Write("long_agents.ini", text));
  // Every tag without its "!": the windows pass the filter, no run is there.
  std::string soup;
  for (const std::string& tag : tags) soup += tag + " ";
  ASSERT_GT(soup.size(), 1000u);
  const struct {
    std::string agent;
    std::string section;
  } cases[] = {
      {soup + "Tqmf!", "*Tqmf!*"},
      {std::string("Tqmf!") + soup, "*Tqmf!*"},
      {soup.substr(0, 600) + "Tqmf!" + soup.substr(600), "*Tqmf!*"},
      {soup + "Zqx!", "*Zqx!*"},
      {std::string("Zqx!") + soup, "*Zqx!*"},
      {soup, "*"},
      {soup + "Tqmf", "*"},
      {soup + "Zqx", "*"},
  };
  std::vector<std::string> agents;
  for (const auto& c : cases) {
    EXPECT_EQ(caps.FindSection(c.agent), c.section) << c.agent.substr(c.agent.size() - 10);
    agents.push_back(c.agent);
  }
  // Two runs far apart: the one first in the catalogue wins.
  agents.push_back(soup + "Tqzk!" + soup + "Tqbc!");
  EXPECT_GE(ExpectAgreement(caps, agents), 0);
}

// A file of short literals only ("*ab*x9*"): no entry has a run as long
// as an anchor, and with thousands of them they are read by the window
// each tests first, a group only where the user agent may hold it.
TEST(EngineAgreement, ThousandsOfEntriesWithoutAnAnchorAreReadByTheirFirstWindow) {
  testing::Dice dice(31);
  const std::string letters = "abcdefghijKLMNOPQRST0123456789/;. (";
  auto run = [&](std::uint32_t longest) {
    std::string bytes;
    for (std::uint32_t n = 1 + dice.Below(longest); n > 0; --n) {
      bytes += letters[dice.Below(static_cast<std::uint32_t>(letters.size()))];
    }
    return bytes;
  };
  std::string text = "[V]\n[DefaultProperties]\nBrowser=Default\n[G]\n";
  std::vector<std::string> patterns;
  while (patterns.size() < 3000) {
    std::string pattern = "*";
    // Some entries have one-byte runs only: no window to test at all.
    const std::uint32_t longest = dice.OneIn(6) ? 1 : 3;
    for (std::uint32_t runs = 1 + dice.Below(3); runs > 0; --runs) {
      pattern += run(longest) + (dice.OneIn(5) ? "?" : "*");
    }
    patterns.push_back(pattern);
    text += "[" + pattern + "]\nParent=DefaultProperties\nBrowser=b" + std::to_string(patterns.size()) + "\n";
  }
  text += "[*]\nBrowser=fallback\n";
  ScratchDir dir;
  TMarvoy caps(dir.Write("short_literals.ini", text));
  std::vector<std::string> agents = testing::GenerateUserAgents(patterns, 3000, 32);
  // Texts of few distinct bytes hold few of the windows.
  for (int n = 0; n < 300; ++n) agents.push_back(run(3) + run(3) + run(3) + "zzz" + run(3));
  for (const std::string& agent :
       testing::ReadUserAgents(std::string(MARVOY_FIXTURES) + "/user_agents/real_user_agents.txt")) {
    agents.push_back(agent);
  }
  const int fallbacks = ExpectAgreement(caps, agents, /*bounded_matcher=*/true);
  EXPECT_GE(fallbacks, 1);
  EXPECT_LT(fallbacks, static_cast<int>(agents.size()) / 2);
}

TEST(EngineAgreement, FilesFullOfOdditiesWithTwentyThousandUserAgents) {
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    const testing::OddCaps odd = testing::GenerateOddCapabilities(250, seed);
    ScratchDir dir;
    TMarvoy caps(dir.Write("odd.ini", odd.text));
    const int fallbacks =
        ExpectAgreement(caps, testing::GenerateOddUserAgents(odd.names, 1000, seed + 100));
    ASSERT_GE(fallbacks, 0) << "seed " << seed;
  }
}

}  // namespace
}  // namespace marvoy
