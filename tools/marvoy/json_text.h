// The JSON that the marvoy tool prints, written in one place so that every
// subcommand shows the same thing the same way. One object per line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "database/finding.h"
#include "database/lookup_explanation.h"

namespace marvoy::tools {

// `bytes` as a quoted JSON string in which each byte stands for the Unicode
// code point of the same number (a Latin-1 view), so that any 8-bit text,
// zero bytes included, survives a round trip exactly.
std::string JsonString(std::string_view bytes);

// {"user_agent": ..., "section": ..., "properties": ["name=value", ...]}
std::string LookupJson(std::string_view user_agent, std::string_view section,
                       const std::vector<std::string>& properties);

// {"error": ...}
std::string ErrorJson(std::string_view message);

// {"file": ..., "line": N or null, "severity": ..., "code": ..., "message": ...}
std::string FindingJson(const TFinding& finding);

// {"summary": {"errors": N, "warnings": N, "notes": N, "exit_status": N}}
std::string CheckSummaryJson(int errors, int warnings, int notes, int exit_status);

// The lookup's object with the explanation's fields after "properties":
// "step", "pattern" and "generalised" (null when there is none),
// "catalogue_index" (null for the fallback), "chain" (root first),
// "chain_end", "chain_end_parent" (null when the root names no parent) and
// "sources" (property name -> section).
std::string ExplanationJson(const TLookupExplanation& explanation);

}  // namespace marvoy::tools
