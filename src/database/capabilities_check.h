// What `marvoy check` finds in a capabilities file: everything that makes
// the file load, or answer, otherwise than its administrator meant, each
// finding tied to the line it is about.
//
// The file is read exactly as the filter reads it (TMarvoy, TIniFile); the
// line numbers come from a scan of the same text with the reader's rules
// (ScanIniLines). Findings, by code:
//   error    load-failed, too-few-sections: the filter would refuse the file;
//   warning  dropped-line, unclosed-section-line, missing-equals,
//            unbalanced-quotes (lines dropped or read otherwise than they
//            look); unreadable-section, padded-section-name,
//            duplicate-section, duplicate-key; missing-parent, self-parent,
//            parent-cycle; unusual-layout (an unexpected choice of the
//            never-tried second, third or last section), no-fallback;
//            shadowed-pattern (never wins a wildcard pass);
//   note     never-tried (those sections in the usual layout),
//            shadowed-check-incomplete.
#pragma once

#include <string>

#include "database/finding.h"

namespace marvoy {

TFindings CheckCapabilities(const std::string& path);

}  // namespace marvoy
