/*
 * Builds user-agent lists for tests. ReadUserAgents loads a file as a JSON array of strings or as
 * plain lines, choosing by the first non-blank byte. MutateUserAgents and AdversarialUserAgents
 * draw from such a list through a seeded Dice, so one seed always gives the same output: the first
 * applies one or two random edits to each picked agent, the second builds fixed long agents,
 * agents stitched from the patterns' literal runs, and byte-level variants of real ones.
 */
#include "support/agent_corpus.h"
#include "support/dice.h"

#include <algorithm>
#include <random>
#include <stdexcept>
#include <unordered_set>

#include "support/scratch_dir.h"

namespace marvoy::testing {
namespace {


// The repeated and stitched agents are cut to this length or up to two bytes less; the separator
// run ends at 4095.
constexpr std::size_t kLongest = 4096;

// The strings of a JSON array, with the escapes JSON strings use.
std::vector<std::string> JsonStrings(const std::string& text) {
  // Every double-quoted run in the text becomes an entry, not only array items; an unterminated
  // last string is kept up to the end.
  std::vector<std::string> strings;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '"') continue;
    std::string value;
    for (++i; i < text.size() && text[i] != '"'; ++i) {
      if (text[i] != '\\' || i + 1 >= text.size()) {
        value += text[i];
        continue;
      }
      const char escaped = text[++i];
      switch (escaped) {
        case 'n': value += '\n'; break;
        case 't': value += '\t'; break;
        case 'r': value += '\r'; break;
        case 'b': value += '\b'; break;
        case 'f': value += '\f'; break;
        case 'u': {
          // Reads four hex digits, and std::stoul throws when there are none; the code is written
          // as one to three UTF-8 bytes, e.g. 0xE9 is below 0x800 and gives 0xC3 0xA9.
          const unsigned code = static_cast<unsigned>(std::stoul(text.substr(i + 1, 4), nullptr, 16));
          i += 4;
          if (code < 0x80) {
            value += static_cast<char>(code);
          } else if (code < 0x800) {
            value += static_cast<char>(0xC0 | (code >> 6));
            value += static_cast<char>(0x80 | (code & 0x3F));
          } else {
            value += static_cast<char>(0xE0 | (code >> 12));
            value += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            value += static_cast<char>(0x80 | (code & 0x3F));
          }
          break;
        }
        default: value += escaped; break;
      }
    }
    strings.push_back(std::move(value));
  }
  return strings;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::vector<std::string> ReadUserAgents(const std::string& path) {
  const std::string text = ReadFileBytes(path);
  std::vector<std::string> agents;
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  // A first non-blank '[' selects JSON; anything else, an empty file included, is read line by
  // line.
  if (first != std::string::npos && text[first] == '[') {
    agents = JsonStrings(text);
  } else {
    std::size_t begin = 0;
    while (begin < text.size()) {
      std::size_t end = text.find('\n', begin);
      // A last line without a newline still counts; a final newline adds no empty line, since
      // begin then equals the size.
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(begin, end - begin);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      agents.push_back(std::move(line));
      begin = end + 1;
    }
  }
  // Drops empty entries from either format, empty lines and empty JSON strings alike.
  agents.erase(std::remove(agents.begin(), agents.end(), std::string()), agents.end());
  return agents;
}

std::vector<std::string> MutateUserAgents(const std::vector<std::string>& real, int count,
                                          std::uint32_t seed) {
  Dice dice(seed);
  std::vector<std::string> agents;
  // With no real agents there is nothing to pick from, so the result is empty rather than count
  // entries.
  if (real.empty()) return agents;
  static const std::vector<std::string> kTokens{" Mobile", " Safari/537.36", "; wv", " Edg/120.0.0.0",
                                                " (compatible)", "; Win64", " Version/4.0", " [FBAN/FBIOS]"};
  agents.reserve(static_cast<std::size_t>(count));
  for (int n = 0; n < count; ++n) {
    std::string agent = dice.Pick(real);
    // One or two edits per agent, each applied to the already edited text.
    const int changes = 1 + static_cast<int>(dice.Below(2));
    for (int c = 0; c < changes; ++c) {
      // Two of the eight outcomes change versions, so a new version is twice as likely as any
      // other edit.
      switch (dice.Below(8)) {
        case 0:
        case 1:  // another version
          for (char& ch : agent) {
            if (IsDigit(ch) && dice.OneIn(3)) ch = static_cast<char>('0' + dice.Below(10));
          }
          break;
        case 2:  // letter case
          for (char& ch : agent) {
            if (dice.OneIn(4) && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
          }
          break;
        case 3:
          // Keeps a prefix of 0 to size bytes, so an empty agent is possible.
          agent = agent.substr(0, dice.Below(static_cast<std::uint32_t>(agent.size() + 1)));
          break;
        case 4:
          agent.insert(dice.Below(static_cast<std::uint32_t>(agent.size() + 1)), dice.Pick(kTokens));
          break;
        case 5: {  // a token dropped
          // Erases from the first space at or after a random position up to the next space: in "a
          // b c" a hit at the first space leaves "a c".
          const std::size_t space = agent.find(' ', dice.Below(static_cast<std::uint32_t>(agent.size() + 1)));
          if (space != std::string::npos) {
            const std::size_t next = agent.find(' ', space + 1);
            agent.erase(space, next == std::string::npos ? std::string::npos : next - space);
          }
          break;
        }
        case 6: {  // another user agent's platform
          const std::string& other = dice.Pick(real);
          const std::size_t open = agent.find('(');
          const std::size_t close = agent.find(')');
          const std::size_t other_open = other.find('(');
          const std::size_t other_close = other.find(')');
          // Only when both have '(' before ')'; the span from '(' up to, not including, ')' takes
          // the other's such span, so the closing bracket stays.
          if (open < close && close != std::string::npos && other_open < other_close &&
              other_close != std::string::npos) {
            agent.replace(open, close - open, other.substr(other_open, other_close - other_open));
          }
          break;
        }
        default:
          if (!agent.empty()) {
            agent[dice.Below(static_cast<std::uint32_t>(agent.size()))] =
                static_cast<char>(0x20 + dice.Below(0x5F));
          }
          break;
      }
    }
    agents.push_back(std::move(agent));
  }
  return agents;
}

std::vector<std::string> AdversarialUserAgents(const std::vector<std::string>& real,
                                               const std::vector<std::string>& patterns,
                                               std::uint32_t seed) {
  Dice dice(seed);
  std::vector<std::string> agents;
  const std::string mozilla = "Mozilla/5.0 (";
  for (const char c : std::string("a*?;/ 0(")) agents.push_back(std::string(kLongest, c));
  agents.push_back(mozilla + std::string(kLongest - mozilla.size(), 'a'));
  agents.push_back(mozilla + std::string(kLongest - mozilla.size() - 1, ';') + ")");
  std::string separators = mozilla;
  while (separators.size() + 2 <= kLongest) separators += "; ";
  agents.push_back(separators);

  // The literals of the patterns, every one that fits, in several orders
  // and behind a real user agent's start.
  std::vector<std::string> literals;
  {
    std::unordered_set<std::string> seen;
    for (const std::string& pattern : patterns) {
      std::string run;
      // Running i to the size flushes the last run; runs split at '*' and '?' and only new ones of
      // three bytes or more are kept, e.g. "Kit/?.0 (*)" gives "Kit/" and ".0 (".
      for (std::size_t i = 0; i <= pattern.size(); ++i) {
        if (i == pattern.size() || pattern[i] == '*' || pattern[i] == '?') {
          if (run.size() >= 3 && seen.insert(run).second) literals.push_back(run);
          run.clear();
        } else {
          run += pattern[i];
        }
      }
    }
  }
  for (int round = 0; round < 40 && !literals.empty(); ++round) {
    // Even rounds start like a Mozilla agent, odd ones with the first 40 bytes of a real agent;
    // each round adds two agents.
    std::string agent = round % 2 == 0 ? mozilla : dice.Pick(real).substr(0, 40);
    while (agent.size() < kLongest) agent += dice.Pick(literals);
    agent.resize(kLongest);
    agents.push_back(agent);
    // The same with an ending no pattern's last literal has.
    agent.back() = '\x01';
    agents.push_back(std::move(agent));
  }
  for (int n = 0; n < 40 && !real.empty(); ++n) {
    const std::string& base = dice.Pick(real);
    std::string repeated;
    while (repeated.size() < kLongest) repeated += base;
    repeated.resize(kLongest - dice.Below(3));
    agents.push_back(repeated);

    std::string zero = base;
    zero.insert(dice.Below(static_cast<std::uint32_t>(zero.size() + 1)), 1, '\0');
    agents.push_back(zero);
    std::string high = base;
    for (char& c : high) {
      if (dice.OneIn(8)) c = static_cast<char>(0x80 + dice.Below(0x80));
    }
    agents.push_back(high);
    // Lengths on both sides of 255 and 256: shorter bases are padded with Safari tokens, and every
    // result is cut to the length exactly.
    for (const std::size_t length : {254, 255, 256, 257}) {
      std::string sized = base;
      while (sized.size() < length) sized += " Safari/537.36";
      sized.resize(length);
      agents.push_back(std::move(sized));
    }
    std::string wild = base;
    for (char& c : wild) {
      if (dice.OneIn(10)) c = dice.OneIn(2) ? '*' : '?';
    }
    agents.push_back(std::move(wild));
  }
  return agents;
}

}  // namespace marvoy::testing
