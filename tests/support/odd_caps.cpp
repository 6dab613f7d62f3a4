/*
 * Generates irregular capabilities files and user agents for robustness tests, all from one seeded
 * Dice so a seed reproduces the output. Helpers make random words, patterns, blanks and values;
 * GenerateOddCapabilities strings them into sections with mixed line endings, duplicate and
 * case-variant names, odd parent lines and malformed lines, returning the names it used;
 * GenerateOddUserAgents turns those names back into agents and applies one random change.
 */
#include "support/odd_caps.h"
#include "support/dice.h"

#include <random>
#include <string_view>

namespace marvoy::testing {
namespace {


// Bytes that names and values are made of: letters of both cases, digits,
// the wildcards' neighbours, Windows-1252 letters, other high bytes.
const std::string& Alphabet() {
  static const std::string alphabet =
      std::string("abcXYZ019 /.;()_-=") + "\xC9\xE9\xE0\xC0\x8A\x9A\xFF\x9F\xF7\xD7\x80\xA0";
  return alphabet;
}

std::string Word(Dice& dice, std::size_t max_length) {
  std::string word;
  const std::size_t length = 1 + dice.Below(static_cast<std::uint32_t>(max_length));
  for (std::size_t i = 0; i < length; ++i) word += Alphabet()[dice.Below(static_cast<std::uint32_t>(Alphabet().size()))];
  return word;
}

// Each byte flips with probability one half: ASCII letters move by 32, and so do bytes 0xC0 to
// 0xDE and 0xE0 to 0xFE other than 0xD7 and 0xF7, so 0xC9 and 0xE9 swap.
std::string FlipCase(Dice& dice, std::string text) {
  for (char& c : text) {
    if (!dice.OneIn(2)) continue;
    const auto u = static_cast<unsigned char>(c);
    if (u >= 'a' && u <= 'z') c = static_cast<char>(u - 32);
    else if (u >= 'A' && u <= 'Z') c = static_cast<char>(u + 32);
    else if (u >= 0xC0 && u <= 0xDE && u != 0xD7) c = static_cast<char>(u + 32);
    else if (u >= 0xE0 && u <= 0xFE && u != 0xF7) c = static_cast<char>(u - 32);
  }
  return text;
}

std::string Pattern(Dice& dice) {
  std::string pattern;
  // One to five words, each followed by a star, a '?', a number below 100 or nothing.
  const int pieces = 1 + static_cast<int>(dice.Below(5));
  int stars = 0;
  for (int i = 0; i < pieces; ++i) {
    pattern += Word(dice, 6);
    switch (dice.Below(6)) {
      case 0:
        // No pattern holds more than four stars, the trailing one included.
        if (stars < 4) {
          pattern += '*';
          ++stars;
        }
        break;
      case 1: pattern += '?'; break;
      case 2: pattern += std::to_string(dice.Below(100)); break;
      default: break;
    }
  }
  if (dice.OneIn(3) && stars < 4) pattern += '*';
  // One pattern in 25 gets a zero byte before one of its existing bytes, never at the end.
  if (dice.OneIn(25)) pattern.insert(dice.Below(static_cast<std::uint32_t>(pattern.size())), 1, '\0');
  // One in 40 is pushed past 255 bytes by 250 to 269 leading 'L's and a star.
  if (dice.OneIn(40)) pattern = std::string(250 + dice.Below(20), 'L') + "*" + pattern;
  return pattern;
}

std::string Blanks(Dice& dice) {
  // Three of seven picks add nothing; the rest add a space, a tab, a space with a control byte, or
  // a zero byte.
  static const std::vector<std::string> blanks{"", "", "", " ", "\t", " \x01", std::string(1, '\0')};
  return dice.Pick(blanks);
}

// Covers double and single quotes, a lone quote, empty quotes, an empty value and mismatched
// quotes; four of nine are bare words.
std::string Value(Dice& dice) {
  switch (dice.Below(9)) {
    case 0: return "\"" + Word(dice, 5) + "\"";
    case 1: return "'" + Word(dice, 5) + "'";
    case 2: return "\"";
    case 3: return "\"\"";
    case 4: return "";
    case 5: return "\"" + Word(dice, 3) + "'";
    default: return Word(dice, 8);
  }
}

}  // namespace

OddCaps GenerateOddCapabilities(int sections, std::uint32_t seed) {
  Dice dice(seed);
  OddCaps caps;
  static const std::vector<std::string> kEnds{"\n", "\r\n", "\r", "\n"};
  static const std::vector<std::string> kKeys{"Browser", "browser", "BROWSER", "Version",
                                              "Platform", "platform", "Crawler", "b\xE9ta",
                                              "B\xC9TA", "x", "#x"};
  std::string& text = caps.text;
  if (dice.OneIn(2)) text += "\xEF\xBB\xBF";
  // Lines before the first section, one of them a key line.
  if (dice.OneIn(2)) text += ";; leading comment\nk=v\n";
  text += "dropped before any section\n";
  // Names the parent keys point at: existing ones, case variants, missing ones.
  std::vector<std::string> names;
  for (int i = 0; i < sections; ++i) {
    std::string name;
    // Section 1 is always DefaultProperties, given at least two sections.
    if (i == 1) {
      name = "DefaultProperties";
    } else if (!names.empty() && dice.OneIn(12)) {
      // One in twelve repeats an earlier name, half the time with its case flipped.
      name = dice.OneIn(2) ? dice.Pick(names) : FlipCase(dice, dice.Pick(names));  // duplicate
    } else if (dice.OneIn(60)) {
      name = dice.OneIn(2) ? "*" : "";
    } else if (dice.OneIn(50)) {
      name = ";" + Word(dice, 4);  // never listed
    } else if (dice.OneIn(10)) {
      name = Word(dice, 8);  // an exact name
    } else {
      name = Pattern(dice);
    }
    names.push_back(name);
  }
  // The fallback "*" is always last, so names holds sections + 1 entries.
  names.push_back("*");
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    text += Blanks(dice) + "[" + name + "]" + Blanks(dice) + dice.Pick(kEnds);
    const int lines = static_cast<int>(dice.Below(7));
    // Four sections in five get a parent line, pointing at the section itself, a case variant, a
    // missing name or any listed name.
    if (!dice.OneIn(5)) {
      std::string parent;
      switch (dice.Below(8)) {
        case 0: parent = "DefaultProperties"; break;
        case 1: parent = "\"DefaultProperties\""; break;
        case 2: parent = name; break;                         // itself
        case 3: parent = FlipCase(dice, name); break;         // itself, other case
        case 4: parent = "Missing " + Word(dice, 3); break;   // no such section
        default: parent = names[dice.Below(static_cast<std::uint32_t>(names.size()))]; break;
      }
      static const std::vector<std::string> kParentKeys{"parent", "Parent", "PARENT", " parent "};
      text += dice.Pick(kParentKeys) + "=" + parent + dice.Pick(kEnds);
    }
    for (int l = 0; l < lines; ++l) {
      // Five of twelve outcomes write a key line; the others write comments, lines without '=',
      // empty keys, "a=b=c" and broken headers.
      switch (dice.Below(12)) {
        case 0: text += "; comment " + Word(dice, 4); break;
        case 1: text += Word(dice, 6); break;  // no "="
        case 2: text += "="; break;
        case 3: text += "=" + Value(dice); break;
        case 4: text += "=;" + Word(dice, 3); break;
        case 5: text += "a=b=c"; break;
        case 6: text += "[" + Word(dice, 3); break;
        default: text += Blanks(dice) + dice.Pick(kKeys) + " = " + Value(dice) + Blanks(dice); break;
      }
      text += dice.Pick(kEnds);
    }
    if (dice.OneIn(4)) text += dice.Pick(kEnds);  // an empty line
  }
  caps.names = std::move(names);
  return caps;
}

std::vector<std::string> GenerateOddUserAgents(const std::vector<std::string>& names, int count,
                                               std::uint32_t seed) {
  Dice dice(seed);
  std::vector<std::string> agents;
  agents.reserve(static_cast<std::size_t>(count));
  for (int n = 0; n < count; ++n) {
    const std::string& name = dice.Pick(names);
    std::string agent;
    for (char c : name) {
      if (c == '*') {
        // Each '*' becomes 0 to 3 alphabet bytes, each '?' exactly one.
        const std::uint32_t run = dice.Below(4);
        for (std::uint32_t i = 0; i < run; ++i) agent += Alphabet()[dice.Below(static_cast<std::uint32_t>(Alphabet().size()))];
      } else if (c == '?') {
        agent += Alphabet()[dice.Below(static_cast<std::uint32_t>(Alphabet().size()))];
      } else {
        agent += c;
      }
    }
    // Eight outcomes change the agent (flipped or exact names, new digits, truncation, a zero
    // byte, a fresh word, up to 299 'L's); two leave it.
    switch (dice.Below(10)) {
      case 0: agent = FlipCase(dice, name); break;
      case 1: agent = name; break;
      case 2:
        for (char& c : agent) {
          if (c >= '0' && c <= '9') c = static_cast<char>('0' + dice.Below(10));
        }
        break;
      case 3: agent = agent.substr(0, dice.Below(static_cast<std::uint32_t>(agent.size() + 1))); break;
      case 4: agent.insert(dice.Below(static_cast<std::uint32_t>(agent.size() + 1)), 1, '\0'); break;
      case 5: agent = Word(dice, 12); break;
      case 6: agent += std::string(dice.Below(300), 'L'); break;
      case 7: agent = FlipCase(dice, agent); break;
      default: break;
    }
    agents.push_back(std::move(agent));
  }
  return agents;
}

}  // namespace marvoy::testing
