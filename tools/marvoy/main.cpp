// marvoy: asks a capabilities file questions the way the filter does.
//
//   marvoy lookup  --caps FILE [--json] [USER_AGENT...]
//   marvoy explain --caps FILE [--json] [USER_AGENT...]
//   marvoy check   --caps FILE [--config MARVOYFILTER.ini] [--json]
//
// lookup and explain take each user agent given, or each line of standard
// input (LF ends a line, a CR before it is dropped). Exit status: 0 done,
// 1 usage error, 2 the capabilities file could not be loaded (check: the
// filter would refuse to load it), 3 check found warnings, 4 explain found
// the database disagreeing with the literal lookup.
#include <CLI/CLI.hpp>
#include <iostream>
#include <string>

#include "tools/marvoy/check_command.h"
#include "tools/marvoy/exit_status.h"
#include "tools/marvoy/explain_command.h"
#include "tools/marvoy/lookup_command.h"

namespace {

// A subcommand that reads user agents: lookup and explain take the same options.
CLI::App* AddUserAgentCommand(CLI::App& app, const std::string& name, const std::string& description,
                              marvoy::tools::UserAgentOptions& options) {
  CLI::App* command = app.add_subcommand(name, description);
  command->add_option("--caps", options.caps_path, "Capabilities file")->required();
  command->add_flag("--json", options.json, "One JSON object per user agent");
  command->add_option("user_agents", options.user_agents, "User agents (default: read stdin)");
  return command;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace marvoy::tools;
  std::ios::sync_with_stdio(false);
  CLI::App app{"Looks up user agents in a Marvoy capabilities file and checks the filter's files.",
               "marvoy"};
  app.set_version_flag("--version", "marvoy " MARVOY_VERSION);
  app.require_subcommand(1);

  UserAgentOptions lookup_options;
  CLI::App* lookup = AddUserAgentCommand(
      app, "lookup",
      "Print the section and properties of each user agent (arguments, or lines of stdin)",
      lookup_options);
  UserAgentOptions explain_options;
  CLI::App* explain = AddUserAgentCommand(
      app, "explain",
      "Show how each user agent reaches its section: the deciding step and catalogue entry, the "
      "parent chain, and the section behind each property",
      explain_options);

  CheckOptions check_options;
  CLI::App* check = app.add_subcommand(
      "check",
      "Report what the filter would make of a capabilities file (and its configuration file) "
      "otherwise than it looks. Exit status 0 clean, 3 warnings, 2 the filter would refuse to "
      "load");
  check->add_option("--caps", check_options.caps_path, "Capabilities file")->required();
  check->add_option("--config", check_options.config_path,
                    "The filter's configuration file (MARVOYFILTER.ini)");
  check->add_flag("--json", check_options.json, "One JSON object per finding, then a summary");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error);
    return status == 0 ? kExitDone : kExitUsage;
  }
  if (lookup->parsed()) return RunLookup(lookup_options);
  if (explain->parsed()) return RunExplain(explain_options);
  return RunCheck(check_options);
}
