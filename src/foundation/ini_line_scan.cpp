/*
 * Rebuilds where each line of an INI text went by giving every line one kind, from blank or
 * dropped to section line, comment or key. A single index, current, names the section that later
 * lines join. It starts at -1, so lines before the first section line or comment are dropped; each
 * section line, or the first comment, appends a new section and moves current to it. Each comment
 * or key line inside a section is stored in Lines, and its position there is added to that
 * section's KeyLines.
 */
#include "foundation/ini_line_scan.h"

#include "foundation/ini_file.h"
#include "foundation/string_list.h"

namespace marvoy {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

TIniLayout ScanIniLines(std::string_view file_text) {
  TIniLayout layout;
  // Index into layout.Sections; -1 until a section line or leading comment opens one.
  int current = -1;
  SplitLines(file_text, [&](std::string_view raw) {
    if (layout.Lines.empty() && raw.starts_with(kByteOrderMark))
      raw.remove_prefix(kByteOrderMark.size());
    TIniLine line;
    // Taken before the push below, so Lines[k].Number is always k + 1.
    line.Number = static_cast<int>(layout.Lines.size()) + 1;
    const std::string_view text = TrimBlanks(raw);
    line.Text = std::string(text);

    // The same tests in the same order as TIniFile::ParseLine.
    const bool is_comment = IsCommentText(text);
    // At least two bytes, so a lone "[" is not a section line, while "[]" opens a section with an
    // empty name.
    const bool is_section_line = text.size() >= 2 && text.front() == '[' && text.back() == ']';
    if (text.empty()) {
      line.Kind = TIniLineKind::Blank;
    } else if ((is_comment && current < 0) || is_section_line) {
      line.Kind = is_section_line ? TIniLineKind::SectionLine : TIniLineKind::LeadingComment;
      current = static_cast<int>(layout.Sections.size());
      layout.Sections.push_back(TIniScannedSection{
          std::string(is_section_line ? text.substr(1, text.size() - 2) : text), line.Number, {}});
    } else if (current < 0) {
      line.Kind = TIniLineKind::Dropped;
    } else {
      if (is_comment) {
        line.Kind = TIniLineKind::Comment;
        line.KeyName = line.Text;
      } else if (const std::size_t separator = text.find('=');
                 separator == std::string_view::npos) {
        line.Kind = TIniLineKind::KeyWithoutSeparator;
        line.KeyValue = line.Text;
      } else {
        line.Kind = TIniLineKind::Key;
        line.KeyName = std::string(TrimBlanks(text.substr(0, separator)));
        line.KeyValue = std::string(TrimBlanks(text.substr(separator + 1)));
      }
      // Lines.size() before the push below is this line's own position.
      layout.Sections[static_cast<std::size_t>(current)].KeyLines.push_back(
          static_cast<int>(layout.Lines.size()));
    }
    // Blank lines keep Section -1 even inside a section, since they belong to none.
    if (line.Kind != TIniLineKind::Blank && line.Kind != TIniLineKind::Dropped)
      line.Section = current;
    layout.Lines.push_back(std::move(line));
  });
  return layout;
}

}  // namespace marvoy
