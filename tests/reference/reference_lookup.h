// The literal lookup: linear scans over the catalogue and over the file's
// sections, the recursive matcher, and the recursive parent-first merge. Slow on purpose; the test
// oracle for the database's own lookup.
#pragma once

#include <string>

#include "foundation/ini_file.h"
#include "foundation/string_list.h"

namespace marvoy::reference {

// With `bounded_matcher` the walks use the production matcher instead of
// the recursive one: the same answers (the matcher tests show it) without
// the recursive matcher's exponential cost on long user agents.
std::string ReferenceFindSection(const TIniFile& ini, const TStrings& patterns,
                                 const std::string& user_agent, bool bounded_matcher = false);

// Finds the section and merges its properties into `properties`; returns the section.
// Recurses once per parent, so keep chains short; a parent already on the
// chain ends it.
std::string ReferenceLookup(const TIniFile& ini, const TStrings& patterns,
                            const std::string& user_agent, TStrings& properties,
                            bool bounded_matcher = false);

}  // namespace marvoy::reference
