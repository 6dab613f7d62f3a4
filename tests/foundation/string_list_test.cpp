/*
 * Tests the string list's line handling: splitting a line into name and value at its first '=',
 * case-insensitive searches where the first match wins, in-place replacement by name, errors that
 * name the bad index and leave the list unchanged, breaking text at CR LF, lone CR and lone LF,
 * loading a whole file, and the update depth's floor at zero. ListOf builds each list in argument
 * order, and IndexErrorOf turns a thrown list error into its message so a test can compare the
 * index it names.
 */
#include "foundation/string_list.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/errors.h"
#include "support/list_lines.h"
#include "support/scratch_dir.h"

namespace marvoy {
namespace {

using testing::Lines;
using testing::LinesOf;

// Appends in argument order, so index i holds the i-th line given.
TStringList ListOf(std::initializer_list<const char*> lines) {
  TStringList list;
  for (const char* line : lines) list.Append(line);
  return list;
}

// Returns the message of an EStringListError thrown by the operation, or "no error" if it returns
// normally; any other exception escapes and fails the test.
template <typename Operation>
std::string IndexErrorOf(Operation operation) {
  try {
    operation();
  } catch (const EStringListError& error) {
    return error.what();
  }
  return "no error";
}

TEST(StringList, ReadsNameAndValueAtTheFirstEqualsSign) {
  struct Case {
    const char* line;
    const char* name;
    const char* value;
  };
  // A line without '=' has an empty name and the whole line as its value, and spaces around '='
  // stay in both parts.
  const Case cases[] = {
      {"Browser=IE", "Browser", "IE"}, {"a=b=c", "a", "b=c"},   {"=x", "", "x"},
      {"plain", "", "plain"},          {" a = 1", " a ", " 1"}, {"", "", ""},
  };
  for (const Case& c : cases) {
    const TStringList list = ListOf({c.line});
    EXPECT_EQ(list.NameAt(0), c.name) << c.line;
    EXPECT_EQ(list.ValueAt(0), c.value) << c.line;
  }
}

TEST(StringList, SearchesIgnoreCaseAndTakeTheFirstMatch) {
  // The two Browser lines differ only in case, so a hit at 2 rather than 3 shows the first match
  // wins.
  const TStringList list = ListOf({"x", " a=1", "Browser=IE", "browser=Other", "=empty"});
  EXPECT_EQ(list.FindName("browser"), 2);
  EXPECT_EQ(list.ValueOf("BROWSER"), "IE");
  EXPECT_EQ(list.ValueOf("x"), "") << "a line without = is never found by name";
  EXPECT_EQ(list.FindName("a"), -1) << "name parts are not trimmed";
  EXPECT_EQ(list.FindName(""), 4) << "the empty name finds the first line starting with =";
  // FindLine compares whole lines, ignoring case, without splitting at '='.
  EXPECT_EQ(list.FindLine("BROWSER=ie"), 2);
  EXPECT_EQ(list.FindLine("missing"), -1);
}

TEST(StringList, SetValueOfReplacesTheFirstMatchInPlaceOrAppends) {
  TStringList list = ListOf({"key=1", "other=2", "KEY=3"});
  list.SetValueOf("Key", "");
  EXPECT_EQ(LinesOf(list), (Lines{"Key=", "other=2", "KEY=3"}));
  list.SetValueOf("new", "v");
  list.SetValueOf("", "t");
  list.SetValueOf("a=b", "c");
  list.SetValueOf("a=b", "d");
  EXPECT_EQ(LinesOf(list), (Lines{"Key=", "other=2", "KEY=3", "new=v", "=t", "a=b=c", "a=b=d"}))
      << "a name holding = is never found, so it appends every time";
}

TEST(StringList, PositionsOutsideTheListFailWithTheIndexAndChangeNothing) {
  TStringList one = ListOf({"only"});
  // A one-line list's only valid index is 0, so its Count, 1, is already out of bounds.
  EXPECT_EQ(IndexErrorOf([&] { one.DeleteAt(1); }), "List index (1) out of bounds");
  EXPECT_EQ(LinesOf(one), (Lines{"only"}));
  TStringList three = ListOf({"a", "b", "c"});
  // With both positions bad the message names 5, the first argument; with 0 valid the second, -1,
  // is reported.
  EXPECT_EQ(IndexErrorOf([&] { three.ExchangeLines(5, -1); }), "List index (5) out of bounds");
  EXPECT_EQ(IndexErrorOf([&] { three.ExchangeLines(0, -1); }), "List index (-1) out of bounds");
  EXPECT_EQ(IndexErrorOf([&] { (void)three.LineAt(3); }), "List index (3) out of bounds");
  EXPECT_EQ(IndexErrorOf([&] { (void)three.NameAt(-1); }), "List index (-1) out of bounds");
  EXPECT_EQ(IndexErrorOf([&] { (void)three.ValueAt(7); }), "List index (7) out of bounds");
  EXPECT_EQ(LinesOf(three), (Lines{"a", "b", "c"}));
  // Swapping a line with itself is allowed; 0 and 2 then give c, b, a, and deleting 1 leaves c, a.
  three.ExchangeLines(1, 1);
  three.ExchangeLines(0, 2);
  three.DeleteAt(1);
  EXPECT_EQ(LinesOf(three), (Lines{"c", "a"}));
}

TEST(StringList, SplitsLinesAtCrLfLoneCrAndLoneLf) {
  struct Case {
    std::string text;
    Lines lines;
  };
  // A trailing break adds no empty line, but a second one does; "\n\r" is two breaks, not one, and
  // a zero byte stays inside its line.
  const Case cases[] = {
      {"a\r\nb", {"a", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\n", {"a"}},
      {"a\n\n", {"a", ""}},
      {"\n", {""}},
      {"", {}},
      {std::string("x\0y\rz", 5), {std::string("x\0y", 3), "z"}},
  };
  for (const Case& c : cases) {
    // Starting from a stale line shows that SplitLines replaces the contents rather than
    // appending, and the depth check that it leaves no update open.
    TStringList list = ListOf({"stale"});
    list.SplitLines(c.text);
    EXPECT_EQ(LinesOf(list), c.lines);
    EXPECT_EQ(list.UpdateDepth(), 0);
  }
}

TEST(StringList, LoadLinesReadsTheWholeFileOrFailsWithTheOpenError) {
  testing::ScratchDir dir;
  TStringList list = ListOf({"stale"});
  // An empty file still clears the stale line, leaving no lines at all.
  list.LoadLines(dir.Write("empty.txt", ""));
  EXPECT_EQ(list.Count(), 0);

  std::string big;
  // The text comes to 53,890 bytes, so every line must come out whole wherever the reads divide
  // it.
  for (int i = 0; i < 5000; ++i) big += "line " + std::to_string(i) + "\r\n";
  list.LoadLines(dir.Write("big.txt", big));
  ASSERT_EQ(list.Count(), 5000) << "chunked reading must not lose or repeat data";
  EXPECT_EQ(list.LineAt(4999), "line 4999");

  // Appending the name directly relies on dir.path() ending with a separator.
  const std::string missing = dir.path() + "missing.txt";
  try {
    list.LoadLines(missing);
    FAIL() << "no error";
  } catch (const EFOpenError& error) {
    EXPECT_EQ(std::string(error.what()), "Unable to open file \"" + missing + "\"");
  }
  EXPECT_EQ(list.Count(), 5000) << "a failed open leaves the list as it was";
  EXPECT_THROW(list.LoadLines(dir.path()), EFOpenError) << "a directory is no file";
}

TEST(StringList, UpdateDepthNeverGoesBelowZero) {
  TStringList list;
  // A close with nothing open is ignored, so two opens and one close leave the depth at 1, not 0.
  list.CloseUpdate();
  EXPECT_EQ(list.UpdateDepth(), 0);
  list.OpenUpdate();
  list.OpenUpdate();
  list.CloseUpdate();
  EXPECT_EQ(list.UpdateDepth(), 1);
}

}  // namespace
}  // namespace marvoy
