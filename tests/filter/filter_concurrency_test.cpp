// Many server threads inside the real module at once: every request gets
// the headers of its own user agent, and log lines never interleave.
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "database/capabilities.h"
#include "filter/staged_module.h"
#include "hosts/isapi_host/in_process_server.h"
#include "support/caps_generator.h"

namespace marvoy {
namespace {

using host::HeaderField;
using Headers = std::vector<HeaderField>;

const std::vector<std::string> kProperties{"Browser", "Version", "Platform", "Comment",
                                           "isMobileDevice"};

std::string FieldsSection() {
  std::string fields = "[fields]\n";
  for (const std::string& property : kProperties) fields += "X-" + property + "=" + property + "\n";
  return fields;
}

// What the filter must add for `user_agent`, from the database itself.
Headers ExpectedHeaders(TMarvoy& caps, const std::string& user_agent) {
  TStringList properties;
  caps.Lookup(user_agent, &properties);
  Headers headers{{"Host", "test"}, {"User-Agent", user_agent}};
  for (const std::string& property : kProperties) {
    headers.push_back({"X-" + property, properties.ValueOf(property)});
  }
  return headers;
}

struct Workload {
  testing::StagedModule module;
  std::vector<std::string> agents;
  std::vector<Headers> expected;

  Workload(bool debug, int agent_count) {
    const testing::GeneratedCaps generated = testing::GenerateCapabilities(400, 3);
    const std::string caps_path = module.Write("marvoy.ini", generated.text);
    module.Write("MARVOYFILTER.ini",
                 std::string("[marvoy]\ndebug=") + (debug ? "1" : "0") + "\n" + FieldsSection());
    agents = testing::GenerateUserAgents(generated.patterns, agent_count, 4);
    TMarvoy caps(caps_path);
    for (const std::string& agent : agents) expected.push_back(ExpectedHeaders(caps, agent));
  }
};

// Runs `per_thread` requests on each of `threads` threads; returns the
// number of requests whose headers were wrong.
int RunConcurrently(const host::InProcessServer& server, const Workload& work, int threads,
                    int per_thread) {
  std::atomic<int> wrong{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < per_thread; ++i) {
        const std::size_t pick = (static_cast<std::size_t>(t) * 7919 + i * 31) % work.agents.size();
        const Headers result =
            server.HandleRequest({{"Host", "test"}, {"User-Agent", work.agents[pick]}});
        if (result != work.expected[pick]) ++wrong;
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  return wrong.load();
}

TEST(FilterConcurrency, SixteenThreadsEachGetTheirOwnHeaders) {
  const Workload work(false, 1000);
  host::InProcessServer server(work.module.module_path());
  EXPECT_EQ(RunConcurrently(server, work, 16, 2000), 0);
}

TEST(FilterConcurrency, LogLinesOfConcurrentRequestsStayWhole) {
  const Workload work(true, 200);
  constexpr int kThreads = 8;
  constexpr int kPerThread = 50;
  {
    host::InProcessServer server(work.module.module_path());
    EXPECT_EQ(RunConcurrently(server, work, kThreads, kPerThread), 0);
  }
  const std::vector<std::string> lines = work.module.LogLines();
  // Start-up (4), per request the user agent and one line per field, stop (2).
  const std::size_t per_request = 1 + kProperties.size();
  EXPECT_EQ(lines.size(), 4 + kThreads * kPerThread * per_request + 2);
  const std::regex whole(R"(\d\d:\d\d:\d\d:\d\d\d\|(User-Agent: |add header\(X-)[^\r\n]*\r\n)");
  for (std::size_t i = 4; i + 2 < lines.size(); ++i) {
    ASSERT_TRUE(std::regex_match(lines[i], whole)) << lines[i];
  }
}

}  // namespace
}  // namespace marvoy
