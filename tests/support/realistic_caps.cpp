/*
 * Builds a capabilities INI text from seed user agents. Each seed is parsed into the text before
 * "(", the platform inside the parentheses, and the rest, plus a browser token and its major.minor
 * version. The generator then repeats a loop: it copies a random seed, lowers its major version,
 * swaps in a platform of the same family, rewrites the version numbers and turns the result into a
 * star pattern. One Dice, seeded once, drives every choice. Group sections are written before the
 * first pattern that names them as parent, and the file always ends with "[*]".
 * GeneraliseUserAgent runs the same Parse and Generalise path alone.
 */
#include "support/realistic_caps.h"
#include "support/dice.h"

#include <algorithm>
#include <array>
#include <random>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace marvoy::testing {
namespace {

// The family picks the platform pool a seed's platform is swapped from, and the Platform,
// Platform_Version and Device_* keys its pattern section gets.
enum class Family { Windows, Mac, Linux, Android, Ios, Compatible, Other };


Family FamilyOf(std::string_view platform) {
  // The order of the tests matters: Android platforms also contain "Linux", and "compatible; MSIE
  // ..." platforms also contain "Windows", so those two cases must be caught first.
  if (platform.find("Android") != std::string_view::npos) return Family::Android;
  if (platform.find("iPhone") != std::string_view::npos ||
      platform.find("iPad") != std::string_view::npos) {
    return Family::Ios;
  }
  if (platform.find("compatible") != std::string_view::npos) return Family::Compatible;
  if (platform.find("Windows") != std::string_view::npos) return Family::Windows;
  if (platform.find("Macintosh") != std::string_view::npos) return Family::Mac;
  if (platform.find("Linux") != std::string_view::npos || platform.find("X11") != std::string_view::npos) {
    return Family::Linux;
  }
  return Family::Other;
}

// Compatible and Other both end as "unknown"; Other gets there by falling out of the switch to the
// final return.
const char* FamilyName(Family family) {
  switch (family) {
    case Family::Windows: return "Windows";
    case Family::Mac: return "macOS";
    case Family::Linux: return "Linux";
    case Family::Android: return "Android";
    case Family::Ios: return "iOS";
    case Family::Compatible: return "unknown";
    case Family::Other: break;
  }
  return "unknown";
}

// Platforms and devices the generator combines browsers with, per family.
std::vector<std::string> PlatformsOf(Family family) {
  std::vector<std::string> platforms;
  switch (family) {
    case Family::Windows:
      // Seven NT versions times four architecture suffixes make 28 entries; the empty suffix gives
      // a bare "Windows NT 10.0".
      for (const char* nt : {"10.0", "6.3", "6.2", "6.1", "6.0", "5.1", "11.0"}) {
        for (const char* arch : {"; Win64; x64", "; WOW64", "", "; ARM64"}) {
          platforms.push_back(std::string("Windows NT ") + nt + arch);
        }
      }
      break;
    case Family::Mac:
      // Versions 10_9_0 to 10_15_7 give 7 × 8 = 56 entries, and the loop below adds four more,
      // "11_0" to "14_0".
      for (int major = 9; major <= 15; ++major) {
        for (int minor = 0; minor <= 7; ++minor) {
          platforms.push_back("Macintosh; Intel Mac OS X 10_" + std::to_string(major) + "_" +
                              std::to_string(minor));
        }
      }
      for (int major = 11; major <= 14; ++major) {
        platforms.push_back("Macintosh; Intel Mac OS X " + std::to_string(major) + "_0");
      }
      break;
    case Family::Linux:
      platforms = {"X11; Linux x86_64",         "X11; Ubuntu; Linux x86_64", "X11; Fedora; Linux x86_64",
                   "X11; Linux i686",           "X11; CrOS x86_64 14541.0.0", "X11; Linux aarch64",
                   "X11; FreeBSD amd64",        "X11; Ubuntu; Linux i686",    "X11; CrOS aarch64 15359.58.0"};
      break;
    case Family::Android: {
      const std::array<const char*, 13> versions{"4.4.2", "5.0", "5.1.1", "6.0.1", "7.0", "8.0.0", "8.1.0",
                                                 "9",     "10",  "11",    "12",    "13",  "14"};
      // Each Samsung series letter gets models 100, 107, … 996 (129 numbers) with six suffixes, as
      // in "SM-A100F". That is 5418 names before the Pixel, Redmi, CPH and moto ones.
      std::vector<std::string> devices{"K"};
      for (const char series : std::string("AGNSTMJ")) {
        for (int model = 100; model < 1000; model += 7) {
          for (const char* suffix : {"F", "B", "U", "N", "W", "FN"}) {
            devices.push_back(std::string("SM-") + series + std::to_string(model) + suffix);
          }
        }
      }
      for (int n = 3; n <= 8; ++n) {
        for (const char* variant : {"", " XL", " Pro", "a"}) devices.push_back("Pixel " + std::to_string(n) + variant);
      }
      for (int n = 5; n <= 13; ++n) {
        devices.push_back("Redmi Note " + std::to_string(n));
        devices.push_back("Redmi Note " + std::to_string(n) + " Pro");
      }
      // Numbers 1000 to 2989 in steps of 13 give 154 names, "CPH1000" to "CPH2989".
      for (int n = 1000; n < 3000; n += 13) devices.push_back("CPH" + std::to_string(n));
      for (int n = 10; n < 60; ++n) devices.push_back("moto g(" + std::to_string(n) + ")");
      for (const std::string& device : devices) {
        // Each device with two or three Android versions, as real files list them.
        const std::size_t first = std::hash<std::string>{}(device) % versions.size();
        // The start index comes from the device's hash. The loop stops at the end of the array, so
        // a hash giving 11 yields only "13" and "14", and 12 yields "14" alone.
        for (std::size_t k = 0; k < 3 && first + k < versions.size(); ++k) {
          platforms.push_back(std::string("Linux; Android ") + versions[first + k] + "; " + device);
        }
      }
      break;
    }
    case Family::Ios:
      // Nine majors times eight minors, each as an iPhone and an iPad platform, make 144 entries.
      for (int major = 9; major <= 17; ++major) {
        for (int minor = 0; minor <= 7; ++minor) {
          const std::string version = std::to_string(major) + "_" + std::to_string(minor);
          platforms.push_back("iPhone; CPU iPhone OS " + version + " like Mac OS X");
          platforms.push_back("iPad; CPU OS " + version + " like Mac OS X");
        }
      }
      break;
    // These families get an empty pool, so the generator keeps the seed's own platform for them.
    case Family::Compatible:
    case Family::Other:
      break;
  }
  return platforms;
}

// The browser tokens, most specific first: an Edge user agent names Chrome
// and Safari too.
constexpr std::array<std::string_view, 17> kBrowserTokens{
    "Edg/",     "EdgA/",          "OPR/",     "SamsungBrowser/", "YaBrowser/", "Vivaldi/",
    "CriOS/",   "FxiOS/",         "HeadlessChrome/", "Firefox/", "Chrome/",  "Version/",
    "MSIE ",    "Googlebot/",     "bingbot/", "YandexBot/",      "Trident/"};

// Most tokens simply lose their final character: "Firefox/" becomes "Firefox", "Googlebot/"
// becomes "Googlebot", and a tool token such as "curl/" becomes "curl".
std::string BrowserName(std::string_view token) {
  if (token == "Edg/" || token == "EdgA/") return "Edge";
  if (token == "OPR/") return "Opera";
  if (token == "Version/") return "Safari";
  if (token == "MSIE ") return "IE";
  if (token == "CriOS/") return "Chrome";
  if (token == "FxiOS/") return "Firefox";
  return std::string(token.substr(0, token.size() - 1));
}

// Filled by Parse. The generator later rewrites prefix, platform, rest, major and minor in its own
// copy before generalising.
struct Parsed {
  std::string prefix;    // up to the platform's "("
  std::string platform;  // between the parentheses
  std::string rest;      // after the ")"
  // True only when a "(" is followed by a ")"; otherwise the whole agent sits in prefix and rest
  // stays empty.
  bool has_platform = false;
  // Either an entry of kBrowserTokens or, for tools and bots, the "Name/" text before their first
  // version.
  std::string browser_token;
  int major = 0;
  int minor = 0;
  // Seeds for which this stays false are dropped by the generator.
  bool found_version = false;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a version "major[.minor...]" at `at`.
bool ReadVersion(std::string_view text, std::size_t at, int& major, int& minor) {
  // The major part takes at most six digits, so "1234567" reads as 123456. The minor part takes at
  // most three digits after a single dot, so "537.36" gives 537 and 36, and "8.5.0" gives 8 and 5.
  std::size_t i = at;
  int value = 0;
  while (i < text.size() && IsDigit(text[i]) && i - at < 6) value = value * 10 + (text[i++] - '0');
  // Nothing is written to major or minor when no digit stands at `at`, so a failed read leaves the
  // previous values.
  if (i == at) return false;
  major = value;
  minor = 0;
  // A dot must be followed by a digit: "5." gives major 5 and minor 0.
  if (i + 1 < text.size() && text[i] == '.' && IsDigit(text[i + 1])) {
    minor = 0;
    ++i;
    std::size_t digits = 0;
    while (i < text.size() && IsDigit(text[i]) && digits++ < 3) minor = minor * 10 + (text[i++] - '0');
  }
  return true;
}

Parsed Parse(const std::string& agent) {
  Parsed parsed;
  // The platform ends at the first ")" after the first "(", so "(KHTML, like Gecko)" later in the
  // agent stays in rest.
  const std::size_t open = agent.find('(');
  const std::size_t close = open == std::string::npos ? std::string::npos : agent.find(')', open);
  if (close != std::string::npos) {
    parsed.has_platform = true;
    parsed.prefix = agent.substr(0, open);
    parsed.platform = agent.substr(open + 1, close - open - 1);
    parsed.rest = agent.substr(close + 1);
  } else {
    parsed.prefix = agent;
  }
  // Tokens form the outer loop, so token order beats part order: an Edge agent holding both
  // "Chrome/" and "Edg/" gets "Edg/". Within one token, rest is searched before platform, and
  // platform before prefix, which is where "MSIE 9.0" is found. Only the first occurrence in each
  // part is tried.
  for (const std::string_view token : kBrowserTokens) {
    for (const std::string* part : {&parsed.rest, &parsed.platform, &parsed.prefix}) {
      const std::size_t at = part->find(token);
      if (at != std::string::npos && ReadVersion(*part, at + token.size(), parsed.major, parsed.minor)) {
        parsed.browser_token = std::string(token);
        parsed.found_version = true;
        return parsed;
      }
    }
  }
  // A tool or a bot: its first "Name/version".
  const std::size_t slash = agent.find('/');
  if (slash != std::string::npos && ReadVersion(agent, slash + 1, parsed.major, parsed.minor)) {
    std::size_t begin = slash;
    while (begin > 0 && agent[begin - 1] != ' ' && agent[begin - 1] != '(' && agent[begin - 1] != ';') --begin;
    parsed.browser_token = agent.substr(begin, slash + 1 - begin);
    parsed.found_version = true;
  }
  return parsed;
}

// Replaces the version after each occurrence of `token` by major.minor.
std::string WithVersion(std::string text, std::string_view token, int major, int minor) {
  // Every occurrence is rewritten, not only the first. Occurrences not followed by a digit or dot
  // are skipped.
  for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + 1)) {
    std::size_t end = at + token.size();
    std::size_t stop = end;
    while (stop < text.size() && (IsDigit(text[stop]) || text[stop] == '.')) ++stop;
    if (stop == end) continue;
    const std::string old = text.substr(end, stop - end);
    const std::size_t dots = static_cast<std::size_t>(std::count(old.begin(), old.end(), '.'));
    std::string version = std::to_string(major) + "." + std::to_string(minor);
    for (std::size_t d = 1; d < dots; ++d) version += ".0";
    text.replace(end, stop - end, version);
  }
  return text;
}

// Splits text at spaces, keeping a parenthesised group as one token.
std::vector<std::string> Tokens(std::string_view text) {
  // Nesting depth keeps "(KHTML, like Gecko)" as one token. A ")" with nothing open is ignored,
  // and runs of spaces yield no empty tokens.
  std::vector<std::string> tokens;
  std::string current;
  int depth = 0;
  for (const char c : text) {
    if (c == '(') ++depth;
    if (c == ')' && depth > 0) --depth;
    if (c == ' ' && depth == 0) {
      if (!current.empty()) tokens.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) tokens.push_back(current);
  return tokens;
}

std::string GeneralisePlatform(const std::string& platform, Dice& dice) {
  // One pattern in three starts its platform with a star.
  std::string out = dice.OneIn(3) ? "*" : "";
  std::size_t begin = 0;
  bool first = true;
  // The condition is "<=", so an empty platform still yields one empty part. After the last part,
  // begin moves two past the end and the loop ends.
  while (begin <= platform.size()) {
    std::size_t end = platform.find("; ", begin);
    if (end == std::string::npos) end = platform.size();
    std::string part = platform.substr(begin, end - begin);
    // Build identifiers and patch levels are never written out.
    if (const std::size_t build = part.find(" Build/"); build != std::string::npos) part = part.substr(0, build) + "*";
    for (char& c : part) {
      // Underscores become "?", so "10_15_7" is written "10?15?7" and each "?" stands for one
      // character.
      if (c == '_') c = '?';
    }
    // Each "; " separator becomes either "*" or "? " with even odds, so "Windows NT 10.0; Win64;
    // x64" may come out as "Windows NT 10.0*Win64? x64".
    if (!first) out += dice.OneIn(2) ? "*" : "? ";
    out += part;
    first = false;
    begin = end + 2;
  }
  return out;
}

std::string Generalise(const Parsed& parsed, Dice& dice) {
  // The prefix stays literal, trailing blank included, e.g. "Mozilla/5.0 ".
  std::string pattern = parsed.prefix;
  if (parsed.has_platform) pattern += "(" + GeneralisePlatform(parsed.platform, dice) + ")";
  const std::vector<std::string> tokens = Tokens(parsed.rest);
  bool glued = false;
  for (const std::string& token : tokens) {
    // After a glued token, the separating space is left out, so the previous star also covers it.
    if (!glued) pattern += ' ';
    glued = false;
    const std::size_t slash = token.find('/');
    // Only the browser keeps its version, as major.minor then a star: "Chrome/120.0.6099.109"
    // becomes "Chrome/120.0*".
    if (!parsed.browser_token.empty() && token.starts_with(parsed.browser_token)) {
      pattern += parsed.browser_token + std::to_string(parsed.major) + "." + std::to_string(parsed.minor) + "*";
      glued = dice.OneIn(2);
    } else if (slash != std::string::npos && slash + 1 < token.size() && IsDigit(token[slash + 1])) {
      pattern += token.substr(0, slash + 1) + "*";
      glued = dice.OneIn(3);
    } else if (token == "(KHTML, like Gecko)" && dice.OneIn(2)) {
      pattern += "(*KHTML*like*Gecko*)";
    } else {
      pattern += token;
    }
  }
  // Without parentheses, rest is always empty, so every such agent takes this branch. For example,
  // "Wget/1.21" keeps "Wget/1.21" and gains "*". A text with no slash simply gains a star.
  if (tokens.empty() && !parsed.has_platform) {
    // A tool: "curl/8.5.0" is written "curl/8.5*".
    pattern = parsed.browser_token.empty()
                  ? parsed.prefix + "*"
                  : WithVersion(parsed.prefix, parsed.browser_token, parsed.major, parsed.minor);
    const std::size_t slash = pattern.find('/');
    std::size_t stop = slash == std::string::npos ? pattern.size() : slash + 1;
    while (stop < pattern.size() && (IsDigit(pattern[stop]) || pattern[stop] == '.')) ++stop;
    pattern = pattern.substr(0, stop) + "*";
  }
  // A run of stars is written as one.
  std::string single;
  // The platform and token rewrites can put stars side by side; this pass leaves a single star per
  // run.
  for (const char c : pattern) {
    if (c == '*' && !single.empty() && single.back() == '*') continue;
    single += c;
  }
  while (!single.empty() && single.back() == ' ') single.pop_back();
  return single;
}

std::string Quoted(Dice& dice, const std::string& value) {
  // One value in three is written bare and two are quoted, so a reader meets both forms.
  return dice.OneIn(3) ? value : "\"" + value + "\"";
}

}  // namespace

std::string GeneraliseUserAgent(const std::string& user_agent, std::uint32_t seed) {
  // A fresh Dice per call means the same agent and seed always give the same pattern.
  Dice dice(seed);
  return Generalise(Parse(user_agent), dice);
}

RealisticCaps GenerateRealisticCapabilities(const std::vector<std::string>& seed_agents,
                                            int sections, std::uint32_t seed) {
  Dice dice(seed);
  RealisticCaps caps;
  std::string& text = caps.text;
  text += ";;; Capabilities file generated for benchmarks\n\n";
  // The version number follows the seed; seed 1234 gives Version=6234.
  text += "[Marvoy Version]\nVersion=" + std::to_string(6000 + seed % 1000) + "\nReleased=today\n\n";
  text +=
      "[DefaultProperties]\nComment=\"Default Browser\"\nBrowser=\"Default Browser\"\n"
      "Browser_Type=unknown\nBrowser_Maker=unknown\nVersion=0.0\nMajorVer=0\nMinorVer=0\n"
      "Platform=unknown\nPlatform_Version=unknown\nPlatform_Maker=unknown\nAlpha=false\nBeta=false\n"
      "Win16=false\nWin32=false\nWin64=false\nFrames=false\nIFrames=false\nTables=false\n"
      "Cookies=false\nJavaScript=false\nCssVersion=0\nisMobileDevice=false\nisTablet=false\n"
      "Crawler=false\nDevice_Type=unknown\nDevice_Pointing_Method=unknown\nDevice_Name=unknown\n\n";
  // Counts the version section and DefaultProperties.
  int written = 2;

  std::vector<Parsed> seeds;
  for (const std::string& agent : seed_agents) {
    Parsed parsed = Parse(agent);
    if (parsed.found_version) seeds.push_back(std::move(parsed));
  }
  // Guarantees a non-empty list for dice.Pick when no seed agent yields a version.
  if (seeds.empty()) seeds.push_back(Parse("Mozilla/5.0 (Windows NT 10.0) Chrome/100.0 Safari/537.36"));
  std::unordered_map<int, std::vector<std::string>> platforms;
  for (const Family family : {Family::Windows, Family::Mac, Family::Linux, Family::Android, Family::Ios}) {
    platforms[static_cast<int>(family)] = PlatformsOf(family);
  }

  std::unordered_set<std::string> groups;
  std::unordered_set<std::string> seen;
  // One section is kept back for the closing "[*]". With sections = 8, five are left for groups
  // and patterns together. One iteration may add both a group and a pattern, so the count can end
  // one higher than asked.
  const int patterns_wanted = std::max(0, sections - written - 1);
  int attempts = 0;
  while (static_cast<int>(caps.patterns.size()) + static_cast<int>(groups.size()) < patterns_wanted &&
         attempts < patterns_wanted * 20 + 1000) {
    ++attempts;
    // `agent` is declared by value, so the edits below never touch the seed list.
    Parsed agent = dice.Pick(seeds);
    const Family family = agent.has_platform ? FamilyOf(agent.platform) : Family::Other;
    // Another version of the same browser: most files keep a long history.
    const int span = std::max(1, std::min(agent.major, 150));
    const int major = std::max(1, agent.major - static_cast<int>(dice.Below(static_cast<std::uint32_t>(span))));
    const int minor = agent.minor;
    std::string platform = agent.platform;
    const auto pool = platforms.find(static_cast<int>(family));
    // Seven times in eight the platform is swapped, when the family has a pool; Compatible and
    // Other always keep their own.
    if (pool != platforms.end() && !pool->second.empty() && !dice.OneIn(8)) {
      // Firefox carries "; rv:N.N" in its platform; that tail is moved onto the new platform so
      // the next line can set it to the new version.
      const std::size_t firefox = agent.platform.find("; rv:");
      platform = dice.Pick(pool->second);
      if (firefox != std::string::npos) platform += agent.platform.substr(firefox);
    }
    agent.platform = WithVersion(platform, "rv:", major, minor);
    agent.rest = WithVersion(agent.rest, agent.browser_token, major, minor);
    agent.prefix = WithVersion(agent.prefix, agent.browser_token, major, minor);
    agent.major = major;
    agent.minor = minor;
    const std::string pattern = Generalise(agent, dice);
    // A pattern already written is skipped whole, group included, but the attempt still counts.
    if (!seen.insert(pattern).second) continue;

    const std::string browser = BrowserName(agent.browser_token);
    // For example "Chrome 118.0"; one group serves every pattern of that browser version.
    const std::string group = browser + " " + std::to_string(major) + "." + std::to_string(minor);
    // Each group section is written once, before the first pattern naming it as its parent.
    if (groups.insert(group).second) {
      text += "[" + group + "]\nParent=DefaultProperties\nComment=" + Quoted(dice, group) +
              "\nBrowser=" + Quoted(dice, browser) + "\nBrowser_Type=Browser\nVersion=" +
              std::to_string(major) + "." + std::to_string(minor) + "\nMajorVer=" +
              std::to_string(major) + "\nMinorVer=" + std::to_string(minor) +
              "\nFrames=true\nIFrames=true\nTables=true\nCookies=true\nJavaScript=true\nCssVersion=3\n";
      // Matches names such as "Googlebot", "bingbot" and "YandexBot".
      if (browser.find("bot") != std::string::npos || browser.find("Bot") != std::string::npos) {
        text += "Crawler=true\n";
      }
      text += "\n";
    }
    caps.patterns.push_back(pattern);
    text += "[" + pattern + "]\nParent=" + Quoted(dice, group) + "\nPlatform=" + FamilyName(family) + "\n";
    if (family == Family::Windows || family == Family::Mac || family == Family::Android ||
        family == Family::Ios) {
      std::string version;
      // Takes the first run of digits, plus dots and underscores after the first digit, with "_"
      // turned into ".". "Intel Mac OS X 10_15_7" gives "10.15.7", "Windows NT 10.0; Win64" gives
      // "10.0", and "Android 13; Pixel 7" gives "13".
      for (const char c : platform) {
        if (IsDigit(c) || ((c == '.' || c == '_') && !version.empty())) {
          version += c == '_' ? '.' : c;
        } else if (!version.empty()) {
          break;
        }
      }
      if (!version.empty()) text += "Platform_Version=" + version + "\n";
    }
    if (family == Family::Android || family == Family::Ios) {
      text += "isMobileDevice=true\nDevice_Type=" +
              std::string(platform.find("iPad") != std::string::npos ? "Tablet" : "Mobile Phone") +
              "\nDevice_Pointing_Method=touchscreen\n";
      // The device is the text after the last "; ", e.g. "SM-A105F" from "Linux; Android 10;
      // SM-A105F".
      if (family == Family::Android) text += "Device_Name=" + Quoted(dice, platform.substr(platform.rfind("; ") + 2)) + "\n";
    } else if (family == Family::Windows && platform.find("x64") != std::string::npos) {
      text += "Win64=true\nDevice_Type=Desktop\n";
    } else {
      text += "Device_Type=Desktop\n";
    }
    text += "\n";
  }
  // The fallback is written last, with no blank line after it.
  text += "[*]\nParent=DefaultProperties\nComment=\"Default Browser\"\nBrowser=Unknown\n";
  return caps;
}

}  // namespace marvoy::testing
