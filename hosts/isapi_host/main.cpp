// marvoy-isapi-host: runs user agents through an ISAPI filter module as a
// web server would, and prints the request headers the filter added.
//
//   marvoy-isapi-host --module DIR/MARVOYFILTER.so [USER_AGENT...]
//
// With no user agent given, each line of standard input is one request.
// Exit status: 0 done, 1 usage error, 2 the module did not load.
#include <CLI/CLI.hpp>
#include <iostream>
#include <string>
#include <vector>

#include "hosts/isapi_host/in_process_server.h"
#include "tools/common/user_agent_source.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  CLI::App app{"Runs user agents through an ISAPI filter module in this process.",
               "marvoy-isapi-host"};
  std::string module_path;
  std::vector<std::string> user_agents;
  app.add_option("--module", module_path, "The filter module file")->required();
  app.add_option("user_agents", user_agents, "User agents (default: read stdin)");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error) == 0 ? 0 : 1;
  }

  try {
    marvoy::host::InProcessServer server(module_path);
    auto run = [&](const std::string& user_agent) {
      const std::vector<marvoy::host::HeaderField> headers =
          server.HandleRequest({{"Host", "localhost"}, {"User-Agent", user_agent}});
      std::cout << "User-Agent: " << user_agent << '\n';
      for (std::size_t i = 2; i < headers.size(); ++i) {
        std::cout << "  " << headers[i].name << ": " << headers[i].value << '\n';
      }
    };
    marvoy::tools::ForEachUserAgent(user_agents, std::cin, run);
    std::cout.flush();
  } catch (const marvoy::host::FilterLoadError& error) {
    std::cerr << "marvoy-isapi-host: " << error.what() << '\n';
    return 2;
  }
  return 0;
}
