// Loading the real module more than once into one process, and calling its
// exports outside a load, as servers and careless hosts do.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "filter/added_headers.h"
#include "filter/staged_module.h"
#include "hosts/isapi_host/in_process_server.h"

namespace marvoy {
namespace {

using host::FilterModule;
using host::HeaderField;
using host::InProcessServer;
using Headers = std::vector<HeaderField>;
using Lines = std::vector<std::string>;
using testing::AddedFor;
using testing::StagedModule;

constexpr char kConfig[] = "[marvoy]\ndebug=1\n[fields]\nX-Caps-Name=Name\n";

TEST(FilterLifecycle, ASecondLoadSharesTheStateAndTheLastUnloadFinalises) {
  StagedModule module;
  module.CopyCaps("filter.ini");
  module.Write("MARVOYFILTER.ini", kConfig);
  auto first = std::make_unique<InProcessServer>(module.module_path());
  // The second load must neither rebuild the state under the first one's
  // requests nor fail for want of a file the first load already read.
  module.Write("marvoy.ini", "");
  auto second = std::make_unique<InProcessServer>(module.module_path());
  EXPECT_EQ(AddedFor(*first, "Example/1.0"), (Headers{{"X-Caps-Name", "Example"}}));
  first->Stop();
  EXPECT_EQ(AddedFor(*second, "Example/1.0"), (Headers{{"X-Caps-Name", "Example"}}))
      << "the other load still serves";
  second->Stop();
  EXPECT_EQ(module.LogMessages(),
            (Lines{"initialization ISAPI Filter!", "is library", "is multithreaded",
                   "GetFilterVersion: ISAPI Filter is running!",
                   "GetFilterVersion: ISAPI Filter is running!", "User-Agent: Example/1.0",
                   "add header(X-Caps-Name: Example)",
                   "TerminateFilter: ISAPI Filter terminating...", "User-Agent: Example/1.0",
                   "add header(X-Caps-Name: Example)",
                   "TerminateFilter: ISAPI Filter terminating...", "finalization ISAPI Filter!"}));

  // Once every load is undone, the next load starts afresh and sees the
  // emptied capabilities file.
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(InProcessServer again(module.module_path()), host::FilterLoadError);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("lists 0 section(s)"), std::string::npos);
}

// A server process that ends while its request threads are still inside
// the filter: exit-time destructors must not pull the state from under
// them. An exit handler registered before the load runs after every
// destructor the load registered, exactly like a request thread that is
// still running when those destructors are done.
InProcessServer* server_at_exit = nullptr;

void RequestAtExit() {
  const Headers added = AddedFor(*server_at_exit, "Example/1.0");
  std::_Exit(added == Headers{{"X-Caps-Name", "Example"}} ? 0 : 3);
}

TEST(FilterLifecycle, ARequestAfterExitTimeDestructorsStillWorks) {
  StagedModule module;
  module.CopyCaps("filter.ini");
  module.Write("MARVOYFILTER.ini", "[fields]\nX-Caps-Name=Name\n");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atexit(&RequestAtExit);
        server_at_exit = new InProcessServer(module.module_path());
        std::exit(1);  // the handler decides the status
      },
      ::testing::ExitedWithCode(0), "");
}

// Exports reached without a successful attach: a host that skipped the
// entry point, or one that kept calling after the last detach.
class UnattachedModule : public ::testing::Test {
 protected:
  void SetUp() override {
    module_.CopyCaps("filter.ini");
    module_.Write("MARVOYFILTER.ini", kConfig);
    handle_ = dlopen(module_.module_path().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
    dll_main_ = reinterpret_cast<PFN_DLLMAIN>(dlsym(handle_, "DllMain"));
    get_filter_version_ = reinterpret_cast<PFN_GETFILTERVERSION>(dlsym(handle_, "GetFilterVersion"));
    http_filter_proc_ = reinterpret_cast<PFN_HTTPFILTERPROC>(dlsym(handle_, "HttpFilterProc"));
    terminate_filter_ = reinterpret_cast<PFN_TERMINATEFILTER>(dlsym(handle_, "TerminateFilter"));
  }
  void TearDown() override {
    if (handle_ != nullptr) dlclose(handle_);
  }

  // Calls every export as a server would and checks that none of them
  // acts: no registration, no header read, no log line.
  void ExpectEveryExportRefused(const char* when) {
    HTTP_FILTER_VERSION version{};
    EXPECT_EQ(get_filter_version_(&version), 0) << when;
    EXPECT_EQ(version.dwFlags, 0u) << when;
    get_header_calls = 0;
    HTTP_FILTER_CONTEXT context{};
    HTTP_FILTER_PREPROC_HEADERS headers{};
    headers.GetHeader = &CountingGetHeader;
    EXPECT_EQ(http_filter_proc_(&context, SF_NOTIFY_PREPROC_HEADERS, &headers),
              SF_STATUS_REQ_NEXT_NOTIFICATION)
        << when;
    EXPECT_EQ(get_header_calls, 0) << when;
    EXPECT_EQ(terminate_filter_(0), 1) << when;
  }

  static BOOL WINAPI CountingGetHeader(HTTP_FILTER_CONTEXT*, char*, void*, DWORD*) {
    ++get_header_calls;
    return 0;
  }
  static inline int get_header_calls = 0;

  StagedModule module_;
  void* handle_ = nullptr;
  PFN_DLLMAIN dll_main_ = nullptr;
  PFN_GETFILTERVERSION get_filter_version_ = nullptr;
  PFN_HTTPFILTERPROC http_filter_proc_ = nullptr;
  PFN_TERMINATEFILTER terminate_filter_ = nullptr;
};

TEST_F(UnattachedModule, RefusesEveryExportBeforeAttachAfterFailureAndAfterDetach) {
  ExpectEveryExportRefused("before any attach");
  EXPECT_EQ(module_.LogLines(), Lines{});

  module_.Write("MARVOYFILTER.ini", "[marvoy]\ndebug=1\npath=/nonexistent/caps.ini\n");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(dll_main_(handle_, DLL_PROCESS_ATTACH, nullptr), 0);
  ::testing::internal::GetCapturedStderr();
  ExpectEveryExportRefused("after a failed attach");
  dll_main_(handle_, DLL_PROCESS_DETACH, nullptr);  // a stray detach changes nothing

  module_.Write("MARVOYFILTER.ini", kConfig);
  ASSERT_EQ(dll_main_(handle_, DLL_PROCESS_ATTACH, nullptr), 1);
  HTTP_FILTER_VERSION version{};
  EXPECT_NE(get_filter_version_(&version), 0);
  dll_main_(handle_, DLL_PROCESS_DETACH, nullptr);
  const std::size_t logged = module_.LogLines().size();
  ExpectEveryExportRefused("after the last detach");
  EXPECT_EQ(module_.LogLines().size(), logged) << "nothing logs once the log lock is gone";
}

}  // namespace
}  // namespace marvoy
