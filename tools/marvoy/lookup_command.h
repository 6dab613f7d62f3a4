// marvoy lookup --caps FILE [--json] [USER_AGENT...]
//
// Prints the section and the properties of each user agent given, or of
// each line of standard input, as the filter resolves them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "database/capabilities.h"

namespace marvoy::tools {

// What lookup and explain take: a capabilities file, the output form, and
// the user agents (none: the lines of standard input).
struct UserAgentOptions {
  std::string caps_path;
  bool json = false;
  std::vector<std::string> user_agents;
};

int RunLookup(const UserAgentOptions& options);

// Builds the database as the filter does. On failure prints the error the
// way every subcommand does (standard error, and {"error": ...} on standard
// output with --json) and returns null.
std::unique_ptr<TMarvoy> LoadDatabase(const std::string& caps_path, bool json);

}  // namespace marvoy::tools
