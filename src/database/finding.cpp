/*
 * Names a severity, sorts findings by file and then line, and quotes message text so that each
 * finding prints on one line. The three functions share no state, so they can be called in any
 * order.
 */
#include "database/finding.h"

#include <algorithm>

namespace marvoy {

std::string_view SeverityName(TFindingSeverity severity) {
  switch (severity) {
    case TFindingSeverity::Error:
      return "error";
    case TFindingSeverity::Warning:
      return "warning";
    case TFindingSeverity::Note:
      return "note";
  }
  // Reached only for a value outside the three enumerators, which then reads as "note".
  return "note";
}

void SortFindings(TFindings& findings) {
  // Each distinct file appears once here, in the order it first appears among the findings; a
  // file's rank is its index in this list.
  std::vector<std::string> files;
  for (const TFinding& finding : findings) {
    if (std::find(files.begin(), files.end(), finding.File) == files.end())
      files.push_back(finding.File);
  }
  auto file_rank = [&](const std::string& file) {
    return std::find(files.begin(), files.end(), file) - files.begin();
  };
  std::stable_sort(findings.begin(), findings.end(), [&](const TFinding& a, const TFinding& b) {
    const auto rank_a = file_rank(a.File);
    const auto rank_b = file_rank(b.File);
    return rank_a != rank_b ? rank_a < rank_b : a.Line < b.Line;
  });
}

std::string Quoted(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "'";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // A tab (0x09) becomes \x09. Bytes from 0x80 up are copied unchanged, so multi-byte UTF-8 text
    // survives.
    if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  out += "'";
  return out;
}

}  // namespace marvoy
