// What `marvoy check` finds in a capabilities file: everything that makes
// the file load, or answer, otherwise than its administrator meant, each
// finding tied to the line it is about.
//
// The file is read exactly as the filter reads it (TMarvoy, TIniFile); the
// line numbers come from a scan of the same text with the reader's rules
// (ScanIniLines). Findings:
//   error    load-failed, too-few-sections: the filter would refuse the file;
//   warning  lines dropped or read otherwise than they look, unreadable and
//            repeated sections, repeated keys, a parent that names no
//            section, a section that is its own parent, a parent cycle, an
//            unusual choice of the never-tried second/third/last sections,
//            no fallback section "*", patterns that never decide a lookup;
//   note     the never-tried sections of the usual layout.
#pragma once

#include <string>

#include "database/finding.h"

namespace marvoy {

TFindings CheckCapabilities(const std::string& path);

}  // namespace marvoy
