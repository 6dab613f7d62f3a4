// marvoy: asks a capabilities file questions the way the filter does.
//
//   marvoy lookup --caps FILE [--json] [USER_AGENT...]
//
// Looks up each user agent given, or each line of standard input (LF ends a
// line, a CR before it is dropped). Exit status: 0 done, 1 usage error,
// 2 the capabilities file could not be loaded.
#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "database/capabilities.h"
#include "tools/common/user_agent_source.h"
#include "tools/marvoy/json_text.h"

namespace {

constexpr int kUsageError = 1;
constexpr int kLoadError = 2;

struct LookupOptions {
  std::string caps_path;
  bool json = false;
  std::vector<std::string> user_agents;
};

void PrintResult(std::ostream& out, bool json, const std::string& user_agent,
                 const std::string& section, const marvoy::TStrings& properties) {
  using marvoy::tools::JsonString;
  if (json) {
    out << "{\"user_agent\": " << JsonString(user_agent) << ", \"section\": " << JsonString(section)
        << ", \"properties\": [";
    for (int i = 0; i < properties.Count(); ++i) {
      out << (i == 0 ? "" : ", ") << JsonString(properties.LineAt(i));
    }
    out << "]}\n";
  } else {
    out << "section: " << section << '\n';
    for (int i = 0; i < properties.Count(); ++i) out << "  " << properties.LineAt(i) << '\n';
  }
}

int RunLookup(const LookupOptions& options) {
  std::unique_ptr<marvoy::TMarvoy> caps;
  try {
    caps = std::make_unique<marvoy::TMarvoy>(options.caps_path);
  } catch (const std::exception& error) {
    std::cerr << "marvoy: cannot load \"" << options.caps_path << "\": " << error.what() << '\n';
    if (options.json)
      std::cout << "{\"error\": " << marvoy::tools::JsonString(error.what()) << "}\n";
    return kLoadError;
  }

  auto look_up = [&](const std::string& user_agent) {
    marvoy::TStringList properties;
    const std::string section = caps->Lookup(user_agent, &properties);
    PrintResult(std::cout, options.json, user_agent, section, properties);
  };
  marvoy::tools::ForEachUserAgent(options.user_agents, std::cin, look_up);
  std::cout.flush();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  CLI::App app{"Looks up user agents in a Marvoy capabilities file.", "marvoy"};
  app.set_version_flag("--version", "marvoy " MARVOY_VERSION);
  app.require_subcommand(1);

  LookupOptions options;
  CLI::App* lookup = app.add_subcommand(
      "lookup",
      "Print the section and properties of each user agent (arguments, or lines of stdin)");
  lookup->add_option("--caps", options.caps_path, "Capabilities file")->required();
  lookup->add_flag("--json", options.json, "One JSON object per user agent");
  lookup->add_option("user_agents", options.user_agents, "User agents (default: read stdin)");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error);
    return status == 0 ? 0 : kUsageError;
  }
  return RunLookup(options);
}
