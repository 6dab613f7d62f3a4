// What the administrator's checks report: one finding per problem, tied to
// a line of a file where there is one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace marvoy {

enum class TFindingSeverity {
  Error,    // the filter would refuse to load
  Warning,  // loads, but some of what the file says is lost or read otherwise
  Note,     // loads as written; worth knowing
};

struct TFinding {
  std::string File;
  int Line = 0;  // from 1; 0 when the finding is about the file as a whole
  TFindingSeverity Severity = TFindingSeverity::Note;
  std::string Code;  // short, stable, for scripts: "duplicate-section"
  std::string Message;
};

using TFindings = std::vector<TFinding>;

// "error", "warning", "note".
std::string_view SeverityName(TFindingSeverity severity);

// Orders the findings by file (in the order the files were first named),
// then by line; findings about a whole file first.
void SortFindings(TFindings& findings);

// The text quoted for a message: between single quotes, control bytes shown
// as \xNN so that one finding stays on one line.
std::string Quoted(std::string_view text);

}  // namespace marvoy
