/*
 * Builds a synthetic capabilities file and matching user agents from a seeded std::mt19937, so one
 * seed gives the same output. GenerateCapabilities writes a header, DefaultProperties, one family
 * section per browser family, then pattern sections expanded from family templates, recording each
 * section name in patterns. GenerateUserAgents instantiates those names, filling wildcards with
 * random bytes and sometimes altering the result.
 */
#include "support/caps_generator.h"

#include <array>
#include <cctype>
#include <random>
#include <string_view>

namespace marvoy::testing {
namespace {

struct Family {
  std::string_view name;
  std::string_view pattern;  // {v} is the major version, {m} the minor, {p} the platform
};

// Section i uses family i % 8; the Kit template keeps a literal '?' and has no minor version.
constexpr std::array<Family, 8> kFamilies{{
    {"Chrome", "Mozilla/5.0 ({p}*) AppleWebKit/* (KHTML, like Gecko) Chrome/{v}.{m}*Safari/*"},
    {"Firefox", "Mozilla/5.0 ({p}; rv:{v}.{m}) Gecko/* Firefox/{v}.{m}*"},
    {"Safari", "Mozilla/5.0 ({p}*) AppleWebKit/* (KHTML, like Gecko) Version/{v}.{m}* Safari/*"},
    {"Edge", "Mozilla/5.0 ({p}*) AppleWebKit/* Chrome/* Safari/* Edg/{v}.{m}*"},
    {"Opera", "Opera/{v}.{m} ({p}*)*"},
    {"IE", "Mozilla/4.0 (compatible; MSIE {v}.{m}; {p}*)"},
    {"Bot", "*bot/{v}.{m}*+http://*"},
    {"Kit", "Kit/{v}.? ({p})"},
}};

constexpr std::array<std::string_view, 6> kPlatforms{
    "Windows NT 10.0",   "Macintosh; Intel Mac OS X 10_15", "X11; Linux x86_64",
    "Linux; Android 13", "iPhone; CPU iPhone OS 17_0",      "Windows NT 6.1"};

// Replaces each three-byte placeholder and skips its last two bytes; other bytes, wildcards
// included, are copied: "Kit/{v}.? ({p})" with 3 and "Windows NT 6.1" gives "Kit/3.? (Windows NT
// 6.1)".
std::string Expand(std::string_view pattern, int major, int minor, std::string_view platform) {
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern.substr(i, 3) == "{v}") {
      out += std::to_string(major);
      i += 2;
    } else if (pattern.substr(i, 3) == "{m}") {
      out += std::to_string(minor);
      i += 2;
    } else if (pattern.substr(i, 3) == "{p}") {
      out += platform;
      i += 2;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

}  // namespace

GeneratedCaps GenerateCapabilities(int pattern_sections, std::uint32_t seed) {
  std::mt19937 random(seed);
  GeneratedCaps caps;
  std::string& text = caps.text;
  text += ";;; Generated capabilities file\n\n[Marvoy Version]\nVersion=1\nReleased=today\n\n";
  text +=
      "[DefaultProperties]\nBrowser=Default Browser\nVersion=0.0\nPlatform=unknown\n"
      "Cookies=false\nJavaScript=false\nisMobileDevice=false\nCrawler=false\n\n";
  for (const Family& family : kFamilies) {
    text += "[" + std::string(family.name) +
            " Family]\nparent=DefaultProperties\nBrowser=" + std::string(family.name) +
            "\nCookies=true\nJavaScript=true\n";
    if (family.name == "Bot") text += "Crawler=true\n";
    text += "\n";
  }
  for (int i = 0; i < pattern_sections; ++i) {
    const Family& family = kFamilies[i % kFamilies.size()];
    // The platform advances every eight sections and cycles through all six; the major version
    // rises every 48, so sections 0 to 47 have major 1.
    const std::string_view platform = kPlatforms[(i / kFamilies.size()) % kPlatforms.size()];
    const int major = 1 + i / 48;
    const int minor = static_cast<int>(random() % 10);
    // Every tenth entry is a version group: an exact name that patterns use as parent.
    const bool group = i % 10 == 9;
    const std::string name = group ? std::string(family.name) + " " + std::to_string(major)
                                   : Expand(family.pattern, major, minor, platform);
    caps.patterns.push_back(name);
    text += "[" + name + "]\n";
    // About a third of non-group sections from i = 10 take the previous block's group as parent: i
    // = 23 uses patterns[19]. Requiring i >= 10 keeps that index at 9 or more.
    const bool under_group = !group && i >= 10 && random() % 3 == 0;
    text += "parent=" +
            (under_group ? caps.patterns[i - 1 - (i % 10)] : std::string(family.name) + " Family") +
            "\n";
    if (under_group) text += "; inherits the version group\n";
    text += "Version=" + std::to_string(major) + "." + std::to_string(minor) + "\n";
    // Keeps the platform up to its first ';': "Linux; Android 13" gives "Linux"; without ';' the
    // whole text is kept.
    text += "Platform=" + std::string(platform.substr(0, platform.find(';'))) + "\n";
    if (platform.find("Android") != std::string_view::npos ||
        platform.find("iPhone") != std::string_view::npos) {
      text += "isMobileDevice=true\n";
    }
    text += "Comment=\"" + std::string(family.name) + " " + std::to_string(major) + "\"\n\n";
  }
  // The fallback comes last and, like the families, inherits DefaultProperties.
  text += "[*]\nparent=DefaultProperties\nBrowser=Unknown\n";
  return caps;
}

std::vector<std::string> GenerateUserAgents(const std::vector<std::string>& patterns, int count,
                                            std::uint32_t seed) {
  // Picking with random() % patterns.size() needs at least one pattern.
  std::mt19937 random(seed);
  static constexpr std::string_view kFiller = "abcXYZ019 ;/.()_-";
  auto filler = [&](std::size_t length) {
    std::string s;
    for (std::size_t i = 0; i < length; ++i) s += kFiller[random() % kFiller.size()];
    return s;
  };
  std::vector<std::string> agents;
  agents.reserve(static_cast<std::size_t>(count));
  for (int n = 0; n < count; ++n) {
    const std::string& pattern = patterns[random() % patterns.size()];
    std::string agent;
    for (char c : pattern) {
      if (c == '*') {
        // Each '*' becomes 0 to 11 filler bytes, each '?' exactly one.
        agent += filler(random() % 12);
      } else if (c == '?') {
        agent += filler(1);
      } else {
        agent += c;
      }
    }
    // Four of eight outcomes change the instantiated agent; the rest keep it.
    switch (random() % 8) {
      case 0:  // another version, for the digit-generalised pass
        for (char& c : agent) {
          if (std::isdigit(static_cast<unsigned char>(c)) && random() % 2 == 0) {
            c = static_cast<char>('0' + random() % 10);
          }
        }
        break;
      case 1:  // the exact name, letter case changed
        // Uses the section name itself, wildcards and all, with about half its bytes uppercased.
        agent = pattern;
        for (char& c : agent) {
          if (random() % 2 == 0) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        break;
      case 2:
        agent = agent.substr(0, random() % (agent.size() + 1));
        break;
      case 3:
        // Pure noise of 0 to 29 filler bytes, possibly empty.
        agent = filler(random() % 30);
        break;
      default:
        break;
    }
    agents.push_back(std::move(agent));
  }
  return agents;
}

}  // namespace marvoy::testing
