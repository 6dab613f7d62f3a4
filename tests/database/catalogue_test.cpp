/*
 * Checks which capabilities-file section names TMarvoy keeps as patterns and how SortByLength
 * orders lines longest first, against a recursive reference sort.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/capabilities.h"
#include "database/sort_by_length.h"
#include "foundation/errors.h"
#include "reference/reference_sort.h"
#include "support/list_lines.h"
#include "support/scratch_dir.h"

namespace marvoy {
namespace {

using testing::Lines;
using testing::LinesOf;
using testing::ScratchDir;

// The sort's range is inclusive, so the last index is Count() - 1.
Lines SortedByLength(const Lines& lines) {
  TStringList list;
  for (const std::string& line : lines) list.Append(line);
  SortByLength(list, 0, list.Count() - 1);
  return LinesOf(list);
}

// Only the section names vary between generated files; each section holds one key.
std::string CapsFileWithSections(const Lines& names) {
  std::string text = ";; leading comment\n";
  for (const std::string& name : names) text += "[" + name + "]\nk=v\n";
  return text;
}

// Any exception other than EStringListError escapes and fails the test.
std::string ConstructionError(const std::string& path) {
  try {
    TMarvoy caps(path);
  } catch (const EStringListError& error) {
    return error.what();
  }
  return "no error";
}

TEST(PatternCatalogue, DropsSecondThirdAndLastThenOrdersLongestFirst) {
  TMarvoy caps(std::string(MARVOY_FIXTURES) + "/caps/catalogue.ini");
  EXPECT_EQ(LinesOf(caps.Patterns()),
            (Lines{"Tool ?.?*", "Tool 2.0", "Kit/5*", "Kit/*", "Info", "Ab*", "Zx*"}));
  EXPECT_EQ(caps.Patterns().UpdateDepth(), 0);
}

// Ties do not keep input order; the expected lists pin the sort's own order among them.
TEST(PatternCatalogue, SortByLengthLeavesEqualLengthsInItsOwnOrder) {
  EXPECT_EQ(SortedByLength({"a1", "b2", "c3", "d4", "e5"}), (Lines{"d4", "e5", "c3", "a1", "b2"}));
  EXPECT_EQ(SortedByLength({"P1*", "Q22*", "R3*", "S44*", "T5*", "U66*"}),
            (Lines{"S44*", "Q22*", "U66*", "T5*", "P1*", "R3*"}));
  EXPECT_EQ(SortedByLength({"x"}), (Lines{"x"}));
}

// Up to 18944 lines over few lengths give many ties; the unique "#i" suffix makes the oracle
// comparison check the tie order exactly.
TEST(PatternCatalogue, SortByLengthMatchesTheRecursiveSortOnLargeInputs) {
  unsigned seed = 7;
  for (int round = 0; round < 20; ++round) {
    TStringList mine;
    TStringList oracle;
    const int count = 1 + round * 997;
    const unsigned lengths = 1 + static_cast<unsigned>(round) * 3;  // few lengths: many ties
    for (int i = 0; i < count; ++i) {
      seed = seed * 1103515245u + 12345u;
      const std::string line = std::string((seed >> 16) % lengths, 'x') + "#" + std::to_string(i);
      mine.Append(line);
      oracle.Append(line);
    }
    SortByLength(mine, 0, count - 1);
    reference::RecursiveSortByLength(oracle, 0, count - 1);
    ASSERT_EQ(LinesOf(mine), LinesOf(oracle)) << "round " << round;
    for (int i = 1; i < count; ++i) ASSERT_GE(mine.LineAt(i - 1).size(), mine.LineAt(i).size());
  }
}

TEST(PatternCatalogue, FourSectionsLeaveOnlyTheFirst) {
  ScratchDir dir;
  TMarvoy caps(dir.Write("four.ini", CapsFileWithSections({"A", "B", "C", "D"})));
  EXPECT_EQ(LinesOf(caps.Patterns()), (Lines{"A"}));
}

// Names starting with ';' are not counted; of the six counted (A B C A Dd E), the second, third
// and last go.
TEST(PatternCatalogue, CommentSectionsDoNotCountAndDuplicatesCountTwice) {
  ScratchDir dir;
  TMarvoy caps(
      dir.Write("dup.ini", CapsFileWithSections({"A", ";skip", "B", "C", "A", "Dd", ";x", "E"})));
  EXPECT_EQ(LinesOf(caps.Patterns()), (Lines{"Dd", "A", "A"}));
}

// With three sections the error names index 0; with fewer, an empty file or no file, it names 1.
TEST(PatternCatalogue, TooFewSectionsFailConstructionWithTheIndexError) {
  ScratchDir dir;
  EXPECT_EQ(ConstructionError(dir.Write("3.ini", CapsFileWithSections({"A", "B", "C"}))),
            "List index (0) out of bounds");
  EXPECT_EQ(ConstructionError(dir.Write("2.ini", CapsFileWithSections({"A", "B"}))),
            "List index (1) out of bounds");
  EXPECT_EQ(ConstructionError(dir.Write("1.ini", CapsFileWithSections({"A"}))),
            "List index (1) out of bounds");
  EXPECT_EQ(ConstructionError(dir.Write("0.ini", "")), "List index (1) out of bounds");
  EXPECT_EQ(ConstructionError(dir.path() + "missing.ini"), "List index (1) out of bounds");
}

}  // namespace
}  // namespace marvoy
