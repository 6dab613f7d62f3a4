/*
 * Runs the check subcommand. It gathers findings from the capabilities file and, when a
 * configuration path is given, from the configuration file, then prints each finding while
 * counting it by severity. It ends with a summary and returns the exit status. Errors outrank
 * warnings when the status is chosen, and notes never change it.
 */
#include "tools/marvoy/check_command.h"

#include <iostream>

#include "database/capabilities_check.h"
#include "filter/config_check.h"
#include "tools/marvoy/exit_status.h"
#include "tools/marvoy/json_text.h"

namespace marvoy::tools {
namespace {

// Counted(1, "error") gives "1 error" and Counted(0, "warning") gives "0 warnings"; the plural is
// used for every count other than 1.
std::string Counted(int count, const char* what) {
  return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

}  // namespace

int RunCheck(const CheckOptions& options) {
  TFindings findings = CheckCapabilities(options.caps_path);
  if (!options.config_path.empty()) {
    TFindings config = CheckFilterConfig(options.config_path, options.caps_path);
    // Configuration findings are appended after the capabilities findings, so the capabilities
    // ones are always printed first.
    findings.insert(findings.end(), config.begin(), config.end());
  }

  int errors = 0;
  int warnings = 0;
  int notes = 0;
  for (const TFinding& finding : findings) {
    switch (finding.Severity) {
      case TFindingSeverity::Error:
        ++errors;
        break;
      case TFindingSeverity::Warning:
        ++warnings;
        break;
      case TFindingSeverity::Note:
        ++notes;
        break;
    }
    if (options.json) {
      std::cout << FindingJson(finding) << '\n';
    } else {
      std::cout << finding.File << ':';
      // A Line of 0 or less is left out, giving "caps.ini: warning: ..." rather than "caps.ini:0:
      // ...".
      if (finding.Line > 0) std::cout << finding.Line << ':';
      std::cout << ' ' << SeverityName(finding.Severity) << ": " << finding.Message << '\n';
    }
  }

  // One error and five warnings give 2; no errors and two warnings give 3; notes alone give 0.
  const int status = errors > 0 ? kExitLoadError : warnings > 0 ? kExitWarnings : kExitDone;
  if (options.json) {
    std::cout << CheckSummaryJson(errors, warnings, notes, status) << '\n';
  } else {
    std::cout << Counted(errors, "error") << ", " << Counted(warnings, "warning") << ", "
              << Counted(notes, "note") << '\n';
  }
  std::cout.flush();
  return status;
}

}  // namespace marvoy::tools
