/*
 * Checks ScanIniLines against TIniFile. The scan returns a TIniLayout of numbered Lines and
 * Sections, and its key lines must match the reader's sections and keys one for one, in order.
 * ExpectSameAsReader makes that comparison for one file. It runs on every fixture .ini, on
 * hand-built texts with odd bytes and line breaks, and on a generated capabilities text. The last
 * test pins line numbers and line kinds directly.
 */
#include "foundation/ini_line_scan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/ini_file.h"
#include "support/caps_generator.h"
#include "support/scratch_dir.h"

namespace marvoy {
namespace {

using testing::ReadFileBytes;
using testing::ScratchDir;

// A literal with its zero bytes.
template <std::size_t N>
std::string Bytes(const char (&text)[N]) {
  // N - 1 drops only the terminating zero. Building from a char pointer would stop at the first
  // embedded zero.
  return std::string(text, N - 1);
}

// The scan must see exactly the sections and key lines that the reader
// keeps, in the same order; otherwise its line numbers point elsewhere.
void ExpectSameAsReader(const std::string& path) {
  const TIniFile ini(path);
  // The scan is fed the same bytes the reader reads from the file.
  const TIniLayout layout = ScanIniLines(ReadFileBytes(path));
  ASSERT_EQ(layout.Sections.size(), ini.Sections().size()) << path;
  for (std::size_t s = 0; s < layout.Sections.size(); ++s) {
    const TIniScannedSection& scanned = layout.Sections[s];
    const TIniFileSection& read = ini.Sections()[s];
    EXPECT_EQ(scanned.SectionName, read.SectionName) << path;
    ASSERT_EQ(scanned.KeyLines.size(), read.Keys.size()) << path << " [" << read.SectionName << "]";
    for (std::size_t k = 0; k < read.Keys.size(); ++k) {
      // KeyLine maps a scanned section's k-th key to its TIniLine. Its name, value and owning
      // section index must match the reader's.
      const TIniLine& line = layout.KeyLine(scanned, k);
      EXPECT_EQ(line.KeyName, read.Keys[k].KeyName) << path << ':' << line.Number;
      EXPECT_EQ(line.KeyValue, read.Keys[k].KeyValue) << path << ':' << line.Number;
      EXPECT_EQ(line.Section, static_cast<int>(s)) << path << ':' << line.Number;
    }
  }
  for (std::size_t n = 0; n < layout.Lines.size(); ++n) {
    // Line numbers start at 1 and have no gaps.
    EXPECT_EQ(layout.Lines[n].Number, static_cast<int>(n) + 1);
  }
}

TEST(IniLineScan, AgreesWithTheReaderOnEveryFixture) {
  int files = 0;
  for (const char* folder : {"ini", "caps", "check", "check/config"}) {
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(MARVOY_FIXTURES) + "/" + folder)) {
      if (entry.path().extension() != ".ini") continue;
      ExpectSameAsReader(entry.path().string());
      ++files;
    }
  }
  // The lower bound fails the test if the folders yield few or no fixtures instead of letting it
  // pass vacuously.
  EXPECT_GT(files, 25);
}

TEST(IniLineScan, AgreesWithTheReaderOnLineBreaksAndOddBytes) {
  // The texts cover a UTF-8 BOM at the start and in the middle, mixed breaks, an empty key name, a
  // final "[" without a break, a key before any header, comment and blank-named sections, and
  // control and zero bytes in names.
  const std::string texts[] = {
      Bytes("\xEF\xBB\xBF[a]\r\nk=v\r\rx\n\r[b]\n=\n["),
      Bytes("k=v\n;c\n\xEF\xBB\xBF[a]\n[a] ;x\n[]\n[;x]\ny=1\n"),
      Bytes("[s]\n\x01 k \x00= v\x7F \n\t;c=1\n[\n"),
  };
  ScratchDir dir;
  for (const std::string& text : texts) ExpectSameAsReader(dir.Write("t.ini", text));
  ExpectSameAsReader(dir.Write("generated.ini", testing::GenerateCapabilities(300, 3).text));
}

TEST(IniLineScan, NumbersLinesAsTheListSplitsThem) {
  // CR LF, a lone CR and a lone LF each end one line; LF CR ends two.
  const TIniLayout layout = ScanIniLines("[a]\r\nk=1\rx\n\r[b]\nbefore");
  // The six lines are "[a]", "k=1", "x", an empty line from the LF CR, "[b]" and "before". The
  // final line counts even without a break.
  ASSERT_EQ(layout.Lines.size(), 6u);
  EXPECT_EQ(layout.Lines[1].Kind, TIniLineKind::Key);
  EXPECT_EQ(layout.Lines[2].Kind, TIniLineKind::KeyWithoutSeparator);
  EXPECT_EQ(layout.Lines[3].Kind, TIniLineKind::Blank);
  EXPECT_EQ(layout.Sections[1].Line, 5);
  EXPECT_EQ(layout.Lines[5].Section, 1);

  const TIniLayout dropped = ScanIniLines("k=v\n;c\nx\n[s]");
  EXPECT_EQ(dropped.Lines[0].Kind, TIniLineKind::Dropped);
  EXPECT_EQ(dropped.Lines[1].Kind, TIniLineKind::LeadingComment);
  EXPECT_EQ(dropped.Lines[2].Section, 0) << "belongs to the leading comment section";
  EXPECT_EQ(dropped.Sections[1].Line, 4);
}

}  // namespace
}  // namespace marvoy
