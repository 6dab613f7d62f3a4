// Where each line of an INI file went. TIniFile keeps no line numbers, so
// tools that point an administrator at a line scan the text again with the
// reader's own rules: the same line splitting, the same trimming, the same
// order of tests. For every file, the sections and key lines found here are
// exactly TIniFile's Sections(), each with the line it came from.
//
// Linear in the size of the text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace marvoy {

enum class TIniLineKind {
  Blank,                // empty once trimmed: ignored
  Dropped,              // before the first section and the first comment: ignored
  LeadingComment,       // the comment that opens the leading comment section
  SectionLine,          // "[name]"
  Comment,              // ";..." inside a section: a key line named by its text
  KeyWithoutSeparator,  // no "=": a key line with an empty name
  Key,                  // "name=value"
};

struct TIniLine {
  int Number = 0;  // from 1
  TIniLineKind Kind = TIniLineKind::Blank;
  std::string Text;  // trimmed; the byte order mark removed from line 1
  int Section = -1;  // the section the line opens or belongs to; -1 for none
  // As the reader stores the line (for a section line, empty).
  std::string KeyName;
  std::string KeyValue;
};

struct TIniScannedSection {
  std::string SectionName;
  int Line = 0;               // the line that opens the section
  std::vector<int> KeyLines;  // positions in TIniLayout::Lines, in file order
};

struct TIniLayout {
  std::vector<TIniLine> Lines;  // every line of the file, Lines[k].Number == k + 1
  std::vector<TIniScannedSection> Sections;

  const TIniLine& KeyLine(const TIniScannedSection& section, std::size_t key) const {
    return Lines[static_cast<std::size_t>(section.KeyLines[key])];
  }
};

TIniLayout ScanIniLines(std::string_view file_text);

}  // namespace marvoy
