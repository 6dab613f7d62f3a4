// The literal lookup: linear scans over the catalogue, the recursive
// matcher, and the recursive parent-first merge. Slow on purpose; the test
// oracle for the database's own lookup.
#pragma once

#include <string>

#include "foundation/ini_file.h"
#include "foundation/string_list.h"

namespace marvoy::reference {

std::string ReferenceFindSection(const TIniFile& ini, const TStrings& patterns,
                                 const std::string& user_agent);

// Finds the section and merges its properties into `properties`; returns the section.
// Recurses once per parent, so keep chains short; a parent already on the
// chain ends it.
std::string ReferenceLookup(const TIniFile& ini, const TStrings& patterns,
                            const std::string& user_agent, TStrings& properties);

}  // namespace marvoy::reference
