// What `marvoy check --config` finds in the filter's configuration file
// (MARVOYFILTER.ini), read as the filter reads it at load: the INI reader's
// own surprises, plus what the filter makes of each key. A comment line in
// "fields" becomes a header; a "; comment" after a value stays in the value;
// a field that names a property no capabilities section defines always
// gives an empty header; a capabilities path that names no file makes the
// load fail; a log directory that is missing or read-only loses the log.
//
// Codes, besides those of CheckIniLines and CheckRepeatedKeys: load-failed
// and caps-path-missing (errors); config-missing, comment-field,
// trailing-comment, unknown-key, unknown-property, debug-off and
// logpath-unusable (warnings; logpath-unusable is a note while debug is
// off); logpath-prefix (note).
#pragma once

#include <string>

#include "database/finding.h"

namespace marvoy {

// `capabilities_path` is the capabilities file whose property names the
// fields are checked against; when it cannot be read, that check is left out.
TFindings CheckFilterConfig(const std::string& config_path, const std::string& capabilities_path);

}  // namespace marvoy
