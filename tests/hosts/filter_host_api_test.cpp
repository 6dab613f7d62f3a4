// The loader's C face, as the Apache adapter uses it, on the real module:
// the reason of a refused load in one line, the header callbacks of one
// request, and requests from several threads.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "filter/staged_module.h"
#include "hosts/isapi_host/filter_host_api.h"

namespace marvoy {
namespace {

using testing::StagedModule;
using Headers = std::vector<std::pair<std::string, std::string>>;

// The [fields] section names each header the filter adds and the capability property whose value
// it carries.
constexpr char kConfig[] = "[fields]\nX-Caps-Name=Name\nX-Caps-Family=Family\n";

// A request's header table, as a server keeps one.
struct FakeRequest {
  // Keyed by the exact header name; Get returns nullptr for a name that is absent, which the
  // filter meets as a request without that header.
  std::map<std::string, std::string> sent;  // what the client sent
  Headers added;
  // Filter expects this to stay 0: the filter only adds headers and never overwrites one.
  int set_calls = 0;

  static const char* Get(void* request, const char* name) {
    const auto& sent = static_cast<FakeRequest*>(request)->sent;
    const auto found = sent.find(name);
    return found != sent.end() ? found->second.c_str() : nullptr;
  }
  static int Set(void* request, const char*, const char*) {
    ++static_cast<FakeRequest*>(request)->set_calls;
    return 1;
  }
  static int Add(void* request, const char* name, const char* value) {
    static_cast<FakeRequest*>(request)->added.emplace_back(name, value);
    return 1;
  }
};

// The callbacks go in the order IsapiHeaderAccess declares them: get, set, add.
const IsapiHeaderAccess kAccess = {&FakeRequest::Get, &FakeRequest::Set, &FakeRequest::Add};

// Runs one request's header pass, expecting a nonzero return and no Set call, and returns the
// added headers in the order they were added.
Headers Filter(const IsapiFilter* filter, std::map<std::string, std::string> sent) {
  FakeRequest request{std::move(sent), {}, 0};
  EXPECT_NE(isapi_filter_preproc_headers(filter, &kAccess, &request), 0);
  EXPECT_EQ(request.set_calls, 0);
  return request.added;
}

TEST(FilterHostApi, HeadersOfARequestWithoutColonsAndTheUserAgentBufferBound) {
  StagedModule module;
  module.CopyCaps("filter.ini");
  module.Write("MARVOYFILTER.ini", kConfig);
  // Starting with text shows that a successful load writes an empty reason rather than leaving the
  // buffer alone.
  char reason[512] = "untouched";
  IsapiFilter* filter = isapi_filter_load(module.module_path().c_str(), reason, sizeof reason);
  ASSERT_NE(filter, nullptr) << reason;
  EXPECT_STREQ(reason, "");
  EXPECT_NE(isapi_filter_wants_preproc_headers(filter), 0);

  const Headers example = {{"X-Caps-Name", "Example"}, {"X-Caps-Family", "Example Family"}};
  const Headers fallback = {{"X-Caps-Name", "Unknown"}, {"X-Caps-Family", "none"}};
  EXPECT_EQ(Filter(filter, {{"User-Agent", "Example/1.0"}}), example);
  EXPECT_EQ(Filter(filter, {}), fallback) << "no User-Agent";
  // The value and its terminating zero fill the filter's 4097 bytes, or not.
  EXPECT_EQ(Filter(filter, {{"User-Agent", "Example/" + std::string(4088, 'x')}}), example);
  // "Example/" is 8 bytes, so 4089 x's make a 4097-byte value that with its zero overflows the
  // 4097 bytes and falls back, while 4088 x's just fit.
  EXPECT_EQ(Filter(filter, {{"User-Agent", "Example/" + std::string(4089, 'x')}}), fallback);
  isapi_filter_unload(filter);
}

TEST(FilterHostApi, RequestsFromSeveralThreads) {
  StagedModule module;
  module.CopyCaps("filter.ini");
  module.Write("MARVOYFILTER.ini", kConfig);
  char reason[512];
  IsapiFilter* filter = isapi_filter_load(module.module_path().c_str(), reason, sizeof reason);
  ASSERT_NE(filter, nullptr) << reason;
  std::vector<std::thread> threads;
  // Each thread counts misses only in its own slot, read after every join.
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        // Odd threads send Example agents with varying versions and even ones an Other agent, so
        // lookups of different sections interleave; added[0] is X-Caps-Name.
        FakeRequest request{{{"User-Agent", t % 2 ? "Example/" + std::to_string(i) : "Other/1.x"}}, {}, 0};
        isapi_filter_preproc_headers(filter, &kAccess, &request);
        const std::string expected = t % 2 ? "Example" : "Other";
        if (request.added.empty() || request.added[0].second != expected) ++wrong[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
  isapi_filter_unload(filter);
}

TEST(FilterHostApi, ARefusedLoadGivesOneLineWithTheFileAndTheModulesOwnReason) {
  StagedModule module;  // no capabilities file
  module.Write("MARVOYFILTER.ini", kConfig);
  char reason[1024];
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(isapi_filter_load(module.module_path().c_str(), reason, sizeof reason), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the reason is not printed twice";
  const std::string line = reason;
  // rfind with position 0 tests for a prefix, so the module's reason may go on after the file
  // name.
  EXPECT_EQ(line.rfind("filter module \"" + module.module_path() +
                           "\" refused to load: MARVOYFILTER: load failed: the capabilities file \"" +
                           module.dir() + "marvoy.ini\" does not exist",
                       0),
            0u)
      << line;
  EXPECT_EQ(line.find('\n'), std::string::npos) << line;

  char small[16];
  // A missing module fails before any capabilities file is read; 16 bytes hold 15 characters and
  // the terminating zero.
  EXPECT_EQ(isapi_filter_load((module.dir() + "missing.so").c_str(), small, sizeof small), nullptr);
  EXPECT_STREQ(small, "cannot load fil") << "cut to the buffer, terminated";
}

}  // namespace
}  // namespace marvoy
