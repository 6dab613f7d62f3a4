/*
 * Reports how the INI reader takes a scanned file: lines it drops or misreads, sections it can
 * never find, and repeated keys. CheckIniLines walks layout.Lines and then layout.Sections.
 * CheckRepeatedKeys works on one section at a time, and ReadableSections marks which sections a
 * lookup by name can reach. Sections are matched by their ASCII upper-cased names in both
 * CheckIniLines and ReadableSections, so those two agree on which copy of a name is readable. All
 * findings are appended to the caller's list; nothing is stored between calls.
 */
#include "database/ini_line_check.h"

#include <algorithm>
#include <unordered_map>

#include "foundation/ini_file.h"
#include "platform/text_collation.h"

namespace marvoy {
namespace {

std::string AsciiUpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    // Only ASCII letters fold. Bytes 0x80 and up are kept, so a name differing in a non-ASCII
    // letter's case counts as a different name.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

// Every control byte counts as blank, as well as the space.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

void Add(TFindings& findings, const std::string& file, int line, TFindingSeverity severity,
         std::string code, std::string message) {
  findings.push_back(TFinding{file, line, severity, std::move(code), std::move(message)});
}

// "[a] ;x" and "[a" look like section lines but are not: only a line whose
// first byte is "[" and whose last byte is "]" opens a section.
bool LooksLikeSectionLine(const TIniLine& line) { return line.Text.front() == '['; }

// A quote at one end of a value without its partner at the other end stays
// in the value; when the value holds an odd number of that quote, the pair
// was most likely meant and one half is missing.
void CheckQuotes(const std::string& file, const TIniLine& line, TFindings& findings) {
  const std::string& value = line.KeyValue;
  if (value.empty()) return;
  auto odd_count = [&](char quote) {
    return std::count(value.begin(), value.end(), quote) % 2 == 1;
  };
  const bool opens = IsQuote(value.front());
  // A value that is a single quote character does not count as closing itself, because at least
  // two bytes are needed.
  const bool closes = value.size() >= 2 && value.back() == value.front();
  // The value "abc (a double quote followed by abc) opens without closing and holds one double
  // quote, which is odd, so it warns. A value 'it's (apostrophe, it, apostrophe, s) holds two
  // apostrophes, which is even, so it is left alone.
  if (opens && !closes && odd_count(value.front())) {
    Add(findings, file, line.Number, TFindingSeverity::Warning, "unbalanced-quotes",
        "value " + Quoted(value) +
            " starts with a quote that does not close it: the quote stays in the value");
  } else if (!opens && IsQuote(value.back()) && odd_count(value.back())) {
    Add(findings, file, line.Number, TFindingSeverity::Warning, "unbalanced-quotes",
        "value " + Quoted(value) +
            " ends with a quote that does not open it: the quote stays in the value");
  }
}

}  // namespace

std::vector<bool> ReadableSections(const TIniLayout& layout) {
  // Sections skipped below (an empty name, or a name read as a comment) stay false.
  std::vector<bool> readable(layout.Sections.size(), false);
  std::unordered_map<std::string, std::size_t> first;
  for (std::size_t s = 0; s < layout.Sections.size(); ++s) {
    const std::string& name = layout.Sections[s].SectionName;
    if (name.empty() || IsCommentText(name)) continue;
    // The emplace inserts only the first section of each upper-cased name, so "Foo" followed by
    // "FOO" marks only "Foo" as readable.
    readable[s] = first.emplace(AsciiUpperCase(name), s).second;
  }
  return readable;
}

void CheckIniLines(const std::string& file, const TIniLayout& layout, TFindings& findings) {
  for (const TIniLine& line : layout.Lines) {
    const int section = line.Section;
    // A section whose header line (Line counts from 1, hence the -1) was scanned as a
    // LeadingComment owns lines that are never read. A negative Section means the line comes
    // before the first section.
    const bool in_leading_comment =
        section >= 0 &&
        layout.Lines[static_cast<std::size_t>(
                         layout.Sections[static_cast<std::size_t>(section)].Line - 1)]
                .Kind == TIniLineKind::LeadingComment;
    switch (line.Kind) {
      case TIniLineKind::Dropped:
        Add(findings, file, line.Number, TFindingSeverity::Warning, "dropped-line",
            LooksLikeSectionLine(line)
                ? Quoted(line.Text) +
                      " is no section line (it does not end with ']'); before the "
                      "first section it is dropped"
                : "line before the first section is dropped");
        break;
      case TIniLineKind::Key:
      case TIniLineKind::KeyWithoutSeparator:
        // At most one of these four findings is given per line, checked in this order; the quote
        // check below is separate.
        if (in_leading_comment) {
          Add(findings, file, line.Number, TFindingSeverity::Warning, "dropped-line",
              "line belongs to the comment block that starts at line " +
                  std::to_string(layout.Sections[static_cast<std::size_t>(section)].Line) +
                  " and is never read");
        } else if (LooksLikeSectionLine(line)) {
          Add(findings, file, line.Number, TFindingSeverity::Warning, "unclosed-section-line",
              Quoted(line.Text) +
                  " is no section line (a section line ends with ']'); it is read as a line of "
                  "section " +
                  Quoted(layout.Sections[static_cast<std::size_t>(section)].SectionName));
        } else if (line.Kind == TIniLineKind::KeyWithoutSeparator) {
          Add(findings, file, line.Number, TFindingSeverity::Warning, "missing-equals",
              "line has no '=': it is read as a value without a key name");
        } else if (line.KeyName.empty()) {
          Add(findings, file, line.Number, TFindingSeverity::Warning, "missing-equals",
              "line has nothing before '=': it is read as a value without a key name");
        }
        // KeyWithoutSeparator lines and lines of a comment block get no quote check.
        if (line.Kind == TIniLineKind::Key && !in_leading_comment)
          CheckQuotes(file, line, findings);
        break;
      default:
        break;
    }
  }

  // Pointers into layout.Sections stay valid because the layout is only read here.
  std::unordered_map<std::string, const TIniScannedSection*> first;
  for (const TIniScannedSection& section : layout.Sections) {
    const std::string& name = section.SectionName;
    // These sections' lines were already reported one by one in the first loop, so the section
    // gets no finding of its own.
    if (layout.Lines[static_cast<std::size_t>(section.Line - 1)].Kind ==
        TIniLineKind::LeadingComment) {
      continue;
    }
    if (name.empty()) {
      Add(findings, file, section.Line, TFindingSeverity::Warning, "unreadable-section",
          "a section with an empty name is never read; its lines are lost");
      // Sections with an empty name or a ";" name are left out of the duplicate map, as
      // ReadableSections leaves them out.
      continue;
    }
    if (IsCommentText(name)) {
      Add(findings, file, section.Line, TFindingSeverity::Warning, "unreadable-section",
          "section " + Quoted(name) +
              " begins with ';': it is never listed nor read, and the lines up to the next "
              "section belong to it");
      continue;
    }
    // A padded name still goes through the duplicate check. Upper-casing keeps the blanks, so "[
    // a]" and "[a]" count as different names.
    if (IsBlank(name.front()) || IsBlank(name.back())) {
      Add(findings, file, section.Line, TFindingSeverity::Warning, "padded-section-name",
          "section name " + Quoted(name) + " keeps the blanks inside its brackets");
    }
    const auto [earlier, inserted] = first.emplace(AsciiUpperCase(name), &section);
    if (!inserted) {
      Add(findings, file, section.Line, TFindingSeverity::Warning, "duplicate-section",
          "section " + Quoted(name) + " repeats " + Quoted(earlier->second->SectionName) +
              " of line " + std::to_string(earlier->second->Line) +
              (name == earlier->second->SectionName ? "" : " (names ignore ASCII letter case)") +
              ": this copy is never read");
    }
  }
}

// For each key line, every key line of the section is scanned, so the time grows with the square
// of the section's key count.
void CheckRepeatedKeys(const std::string& file, const TIniLayout& layout, std::size_t section,
                       TKeyReading reading, TFindings& findings) {
  const TIniScannedSection& scanned = layout.Sections[section];
  const std::size_t count = scanned.KeyLines.size();
  for (std::size_t k = 0; k < count; ++k) {
    const TIniLine& line = layout.KeyLine(scanned, k);
    // Lines without '=' or without a name are skipped here; CheckIniLines reports them as
    // missing-equals.
    if (line.Kind != TIniLineKind::Key || line.KeyName.empty()) continue;
    const bool is_parent = AsciiTextEqual(line.KeyName, "parent");
    // Property names merge under the list's equality, which folds more
    // than the reader's; "parent" and plain reads use the reader's.
    auto same = [&](const std::string& other) {
      return reading == TKeyReading::Properties && !is_parent
                 ? platform::LocaleTextEqual(other, line.KeyName)
                 : AsciiTextEqual(other, line.KeyName);
    };
    // count is the "none found" value. After the scan, first holds the lowest matching index and
    // last the highest.
    std::size_t first = count;
    std::size_t last = k;
    for (std::size_t e = 0; e < count; ++e) {
      const TIniLine& other = layout.KeyLine(scanned, e);
      if (other.Kind != TIniLineKind::Key || other.KeyName.empty() || !same(other.KeyName))
        continue;
      if (first == count) first = e;
      last = e;
    }
    // The first copy is never reported. With copies at key indices 0, 2 and 5, the copies at 2 and
    // 5 are each reported against index 0, and the Properties message names index 5's line.
    if (first == k) continue;
    const TIniLine& first_line = layout.KeyLine(scanned, first);
    std::string message = "key " + Quoted(line.KeyName) + " repeats line " +
                          std::to_string(first_line.Number) + " of section " +
                          Quoted(scanned.SectionName);
    if (reading == TKeyReading::FirstCopy) {
      message += ": this copy is never read";
    } else if (is_parent) {
      // For "parent", the first copy's value is shown with its quotes removed, since the first
      // copy is what the chain follows.
      message += ": the parent chain follows the first copy (" +
                 Quoted(Unquote(first_line.KeyValue)) +
                 "), while lookups list the last copy's value";
    } else {
      message += ": lookups give the value of the last copy (line " +
                 std::to_string(layout.KeyLine(scanned, last).Number) + ")";
    }
    Add(findings, file, line.Number, TFindingSeverity::Warning, "duplicate-key",
        std::move(message));
  }
}

}  // namespace marvoy
