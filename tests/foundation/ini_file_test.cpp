/*
 * Tests TIniFile, the ini reader. Golden fixtures compare a Dump of every parsed section and key
 * with an .expected file. The other tests write small texts with ScratchDir and check name lookup,
 * quote stripping, flags, duplicate sections and keys, missing files, and the presizing of the
 * reader's arrays for every line-break style. Dump walks Sections() and Keys directly, so it also
 * shows sections that lookups cannot reach.
 */
#include "foundation/ini_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/list_lines.h"
#include "support/scratch_dir.h"

namespace marvoy {
namespace {

using testing::Lines;
using testing::LinesOf;
using testing::ReadFileBytes;
using testing::ScratchDir;

// One "[name]" line per section, then "  KeyName|KeyValue" per key line.
std::string Dump(const TIniFile& ini) {
  std::string out;
  for (const TIniFileSection& section : ini.Sections()) {
    out.append("[").append(section.SectionName).append("]\n");
    for (const TIniFileKey& key : section.Keys) {
      out.append("  ").append(key.KeyName).append("|").append(key.KeyValue).append("\n");
    }
  }
  return out;
}

class IniGoldenFile : public ::testing::TestWithParam<const char*> {};

TEST_P(IniGoldenFile, ParsesAsExpected) {
  // A fixture's base name selects both its .ini and its .expected file. The comparison is byte for
  // byte, so the expected files must use "\n" line ends.
  const std::string base = std::string(MARVOY_FIXTURES) + "/ini/" + GetParam();
  const TIniFile ini(base + ".ini");
  EXPECT_EQ(Dump(ini), ReadFileBytes(base + ".expected"));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, IniGoldenFile,
                         ::testing::Values("bom", "leading_comment", "before_first_section",
                                           "section_lines", "blank_only"));

TEST(IniFile, CommentSectionsAndBlankNamesCannotBeLookedUp) {
  const TIniFile ini(std::string(MARVOY_FIXTURES) + "/ini/section_lines.ini");
  // The section " s " is found only with its spaces, while case is ignored.
  EXPECT_EQ(ini.ReadValue(" S ", "T", "dflt"), "1") << "names are not trimmed, ASCII case ignored";
  EXPECT_EQ(ini.ReadValue("s", "t", "dflt"), "dflt");
  // A ']' inside a section name is part of the name.
  EXPECT_EQ(ini.ReadValue("A]B", "k", "dflt"), "v\\");
  // Comment sections, blank section names, empty key names and keys starting with ';' are never
  // found. A leading '#' is not a comment.
  EXPECT_EQ(ini.ReadValue(";x", "y", "dflt"), "dflt");
  EXPECT_EQ(ini.ReadValue("", "e", "dflt"), "dflt");
  EXPECT_EQ(ini.ReadValue("a]b", "", "dflt"), "dflt");
  EXPECT_EQ(ini.ReadValue("a]b", "; note = here", "dflt"), "dflt");
  EXPECT_EQ(ini.ReadValue("a]b", "#X", "dflt"), "1");

  TStringList sections;
  sections.Append("stale");
  // The list is cleared first, so "stale" is gone. The blank-named section is listed, but the ";x"
  // comment section is not.
  ini.ListSections(sections);
  EXPECT_EQ(LinesOf(sections), (Lines{" s ", "a]b", ""}));

  TStringList lines;
  // Lines like "[a] ;x" and "[" sit inside a]b, so they did not open sections. Text after ';'
  // stays in the value, and a key line without '=' is listed bare.
  ini.ListSectionLines("a]b", lines);
  EXPECT_EQ(LinesOf(lines), (Lines{"[a] ;x", "#x=1", "[", "a=b = c", "k=v\\", "v=1 ;not a comment",
                                   "", "x", "; note = here="}));
  // A missing section empties the list and leaves the update depth back at zero.
  ini.ListSectionLines("nothing", lines);
  EXPECT_EQ(lines.Count(), 0);
  EXPECT_EQ(lines.UpdateDepth(), 0);
}

TEST(IniFile, LeadingCommentSectionIsNeitherListedNorReadable) {
  const TIniFile ini(std::string(MARVOY_FIXTURES) + "/ini/leading_comment.ini");
  TStringList sections;
  ini.ListSections(sections);
  // Text before the first header is kept as a section but is neither listed nor found by its name
  // "; c1".
  EXPECT_EQ(LinesOf(sections), (Lines{"s"}));
  EXPECT_EQ(ini.ReadValue("; c1", "k", "dflt"), "dflt");
}

// Matching quotes of either kind are stripped once, and quotes inside them stay ("\"a\"b\"" gives
// a"b). A lone or mismatched quote stays. ListSectionLines shows the stripped value too.
TEST(IniFile, ValuesLoseOnePairOfMatchingQuotes) {
  struct Case {
    const char* stored;
    const char* read;
  };
  const Case cases[] = {
      {"\"v\"", "v"}, {"'v'", "v"},         {"\"v", "\"v"}, {"\"v'", "\"v'"},   {"\"", "\""},
      {"\"\"", ""},   {"\"a\"b\"", "a\"b"}, {"''", ""},     {"plain", "plain"}, {"", ""},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    // Each case rewrites q.ini, and the reader reads it when constructed.
    const TIniFile ini(dir.Write("q.ini", std::string("[s]\nk=") + c.stored + "\n"));
    EXPECT_EQ(ini.ReadValue("s", "k", "dflt"), c.read) << c.stored;
    TStringList lines;
    ini.ListSectionLines("s", lines);
    EXPECT_EQ(LinesOf(lines), (Lines{std::string("k=") + c.read})) << c.stored;
  }
}

// A flag is on when its value starts with '1'. An empty value, an empty value after quote
// stripping, or no key at all gives the default. "DEBUG = 1" shows that spaces around '=' are
// trimmed and that key and section names match ignoring case.
TEST(IniFile, FlagsAreOnExactlyWhenTheValueStartsWithOne) {
  struct Case {
    const char* line;
    bool when_default_off;
    bool when_default_on;
  };
  const Case cases[] = {
      {"debug=1", true, true},   {"debug=10", true, true},     {"debug=1yes", true, true},
      {"debug=0", false, false}, {"debug=true", false, false}, {"debug=on", false, false},
      {"debug=", false, true},   {"debug=\"\"", false, true},  {"other=1", false, true},
      {"DEBUG = 1", true, true},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    const TIniFile ini(dir.Write("f.ini", std::string("[Marvoy]\n") + c.line + "\n"));
    EXPECT_EQ(ini.ReadFlag("marvoy", "debug", false), c.when_default_off) << c.line;
    EXPECT_EQ(ini.ReadFlag("MARVOY", "debug", true), c.when_default_on) << c.line;
  }
}

TEST(IniFile, FirstOfDuplicateSectionsAndKeysWins) {
  ScratchDir dir;
  // The first [s] wins: "j" in the later [S] cannot be read, and k=1 beats k=2. Both sections are
  // still listed.
  const TIniFile ini(dir.Write("d.ini", "[s]\nk=1\nk=2\n[S]\nk=3\nj=4\n"));
  EXPECT_EQ(ini.ReadValue("s", "K", ""), "1");
  EXPECT_EQ(ini.ReadValue("s", "j", "none"), "none");
  TStringList sections;
  ini.ListSections(sections);
  EXPECT_EQ(LinesOf(sections), (Lines{"s", "S"}));
}

TEST(IniFile, FirstNamesakeAgreesWithLookingTheNameUp) {
  ScratchDir dir;
  // Index 0 is the leading comment, followed by [a] 1, [B] 2, [A] 3, [] 4, [b] 5, [;c] 6, [a] 7,
  // [] 8 and [x] 9.
  const TIniFile ini(dir.Write("n.ini", "; lead\n[a]\n[B]\n[A]\n[]\n[b]\n[;c]\n[a]\n[]\n[x]\n"));
  ASSERT_EQ(ini.Sections().size(), 10u);
  for (std::size_t s = 0; s < ini.Sections().size(); ++s) {
    EXPECT_EQ(ini.FirstNamesake(s), ini.LookupSectionIndex(ini.Sections()[s].SectionName)) << "section " << s;
  }
  // Section 7 [a] maps to section 1 and section 5 [b] to section 2. Section 9 [x] has no earlier
  // namesake, so it maps to itself.
  EXPECT_EQ(ini.FirstNamesake(7), 1);
  EXPECT_EQ(ini.FirstNamesake(5), 2);
  EXPECT_EQ(ini.FirstNamesake(9), 9);
}

TEST(IniFile, NonAsciiLettersInNamesMatchByteForByte) {
  ScratchDir dir;
  // Case folding covers ASCII letters only: 't' matches 'T', but 0xC9 and 0xE9 differ.
  const TIniFile ini(dir.Write("n.ini", "[\xC9t\xE9]\nk=1\n"));
  EXPECT_EQ(ini.ReadValue("\xC9T\xE9", "k", ""), "1");
  EXPECT_EQ(ini.ReadValue("\xE9t\xE9", "k", "none"), "none");
}

TEST(IniFile, MissingFileOrDirectoryGivesAReaderWithoutSections) {
  ScratchDir dir;
  // A missing file and a directory both give zero sections. FilePath keeps the given path, and
  // reads return their defaults.
  const TIniFile missing(dir.path() + "absent.ini");
  const TIniFile directory(dir.path());
  EXPECT_EQ(missing.FilePath(), dir.path() + "absent.ini");
  EXPECT_TRUE(missing.Sections().empty());
  EXPECT_TRUE(directory.Sections().empty());
  EXPECT_EQ(missing.ReadValue("s", "k", "dflt"), "dflt");
  EXPECT_TRUE(missing.ReadFlag("s", "k", true));
}

// The reader sizes its arrays from a count of line breaks and "[" bytes
// before it parses (or, for a text of mostly blank lines, by a parse); a
// text with more lines than counted would make it throw. Every break
// style, no break at the end, a leading comment, sections with no line
// between them and blank lines must fit the count.
TEST(IniFile, TextsOfEveryLineBreakStyleFillTheCountedArrays) {
  // The last style mixes CR LF, LF CR, blank lines and a line of only space and tab.
  const std::vector<std::string> breaks = {"\r", "\n", "\r\n", "\n\r", "\r\n\r\n\n\r \t\n"};
  // Short lines are counted by a parse; lines of usual length by their
  // breaks, which must then be counted exactly as the lines are split.
  const std::vector<std::string> values = {"v", "a value of usual length, 40 bytes or so"};
  for (const std::string& line_break : breaks) {
    for (const std::string& value : values) {
      // The text has no break at the end. The expected dump shows that the leading comment becomes
      // a section holding k0.
      std::string text = "; leading comment" + line_break + "k0=v0";
      std::string expected = "[; leading comment]\n  k0|v0\n";
      // There are 300 sections with s % 4 keys each, so every fourth header directly follows
      // another. S299 gets k0 to k2.
      for (int s = 0; s < 300; ++s) {
        text += line_break + "[S" + std::to_string(s) + "]";
        expected += "[S" + std::to_string(s) + "]\n";
        for (int k = 0; k < s % 4; ++k) {
          text += line_break + "k" + std::to_string(k) + "=" + value;
          expected += "  k" + std::to_string(k) + "|" + value + "\n";
        }
      }
      ScratchDir dir;
      const TIniFile ini(dir.Write("breaks.ini", text));
      EXPECT_EQ(Dump(ini), expected) << "line break of " << line_break.size() << " bytes, value " << value;
      EXPECT_EQ(ini.ReadValue("S299", "k2", "dflt"), value);
    }
    // One section of key lines alone leaves the count no slack.
    std::string text = "[S]";
    // There are 3000 key lines under a single header.
    for (int k = 0; k < 3000; ++k) text += line_break + "k" + std::to_string(k) + "=" + values.back();
    ScratchDir dir;
    const TIniFile ini(dir.Write("keys.ini", text));
    ASSERT_EQ(ini.Sections().size(), 1u);
    EXPECT_EQ(ini.Sections()[0].Keys.size(), 3000u) << "line break of " << line_break.size() << " bytes";
    EXPECT_EQ(ini.ReadValue("S", "k2999", "dflt"), values.back());
  }
}

TEST(IniFile, HelpersTrimOnlyControlBytesAndSpace) {
  // Only bytes 0x00 to 0x20 are trimmed, and only at the ends, while 0x7F, 0xA0 and inner spaces
  // stay. The length 13 is given because the literal starts with a zero byte.
  EXPECT_EQ(TrimBlanks(std::string("\0 \t\r\n\x1F"
                                   "a b\x7F\xA0 \x01",
                                   13)),
            "a b\x7F\xA0");
  EXPECT_EQ(TrimBlanks("   "), "");
  EXPECT_TRUE(IsCommentText(";"));
  // Only ';' marks a comment. '#' and empty text do not.
  EXPECT_FALSE(IsCommentText("#x"));
  EXPECT_FALSE(IsCommentText(""));
}

}  // namespace
}  // namespace marvoy
