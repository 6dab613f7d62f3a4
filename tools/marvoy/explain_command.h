// marvoy explain --caps FILE [--json] [USER_AGENT...]
//
// For each user agent given, or each line of standard input: which step of
// the lookup decided, the catalogue entry that matched and its position,
// the parent chain from the root down and why it ended there, and each
// property with the section that gave its value. The section and the
// properties are always those of `marvoy lookup`.
#pragma once

#include "tools/marvoy/lookup_command.h"

namespace marvoy::tools {

int RunExplain(const UserAgentOptions& options);

}  // namespace marvoy::tools
