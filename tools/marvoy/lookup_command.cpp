/*
 * Runs the lookup subcommand and provides LoadDatabase, which explain shares. The database is
 * built once from the capabilities path. Each user agent from the arguments or from standard input
 * is then looked up and printed as a JSON line, or as a section line followed by indented
 * properties.
 */
#include "tools/marvoy/lookup_command.h"

#include <exception>
#include <iostream>

#include "tools/common/user_agent_source.h"
#include "tools/marvoy/exit_status.h"
#include "tools/marvoy/json_text.h"

namespace marvoy::tools {

std::unique_ptr<TMarvoy> LoadDatabase(const std::string& caps_path, bool json) {
  try {
    // Load failures surface as exceptions from the TMarvoy constructor.
    return std::make_unique<TMarvoy>(caps_path);
  } catch (const std::exception& error) {
    std::cerr << "marvoy: cannot load \"" << caps_path << "\": " << error.what() << '\n';
    // The error object is written only with --json, so in text mode standard output stays empty on
    // failure.
    if (json) std::cout << ErrorJson(error.what()) << '\n';
    return nullptr;
  }
}

int RunLookup(const UserAgentOptions& options) {
  const std::unique_ptr<TMarvoy> caps = LoadDatabase(options.caps_path, options.json);
  if (!caps) return kExitLoadError;

  ForEachUserAgent(options.user_agents, std::cin, [&](const std::string& user_agent) {
    TStringList list;
    // Lookup returns the section name and fills the list with property lines; a fresh list for
    // each user agent keeps properties from carrying over.
    const std::string section = caps->Lookup(user_agent, &list);
    if (options.json) {
      std::vector<std::string> properties;
      for (int i = 0; i < list.Count(); ++i) properties.push_back(list.LineAt(i));
      std::cout << LookupJson(user_agent, section, properties) << '\n';
    } else {
      std::cout << "section: " << section << '\n';
      for (int i = 0; i < list.Count(); ++i) std::cout << "  " << list.LineAt(i) << '\n';
    }
  });
  std::cout.flush();
  return kExitDone;
}

}  // namespace marvoy::tools
