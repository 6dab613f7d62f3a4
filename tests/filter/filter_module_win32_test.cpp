// What only Windows does to the real MARVOYFILTER.dll: its loader calls the
// entry point and counts loads, module names can come in extended-length
// form, and the time stamps follow the user's regional settings.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "filter/added_headers.h"
#include "filter/staged_module.h"
#include "hosts/isapi_host/in_process_server.h"

namespace marvoy {
namespace {

using host::FilterLoadError;
using host::HeaderField;
using host::InProcessServer;
using Headers = std::vector<HeaderField>;
using Lines = std::vector<std::string>;
using testing::AddedFor;
using testing::StagedModule;

constexpr char kDebugWithName[] = "[marvoy]\ndebug=1\n[fields]\nX-Caps-Name=Name\n";

std::size_t CountOf(const Lines& lines, const std::string& line) {
  return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

TEST(Win32FilterModule, AFailedAttachFailsLoadLibraryAndFinalisesOnce) {
  StagedModule module;  // no capabilities file
  module.Write("MARVOYFILTER.ini", kDebugWithName);
  try {
    InProcessServer server(module.module_path());
    FAIL() << "loaded";
  } catch (const FilterLoadError& error) {
    EXPECT_NE(std::string(error.what()).find("(error 1114)"), std::string::npos)
        << "ERROR_DLL_INIT_FAILED from LoadLibraryA: " << error.what();
  }
  // The loader sends a detach after the failed attach; it must not finalise twice.
  const Lines log = module.LogMessages();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].rfind("load failed: the capabilities file", 0), 0u) << log[0];
  EXPECT_EQ(log[1], "finalization ISAPI Filter!");
}

TEST(Win32FilterModule, AConfigurationFileHeldOpenForWritingFailsTheLoad) {
  StagedModule module;
  module.CopyCaps("filter.ini");
  const std::string config = module.Write("MARVOYFILTER.ini", kDebugWithName);
  // An editor that keeps the file open for writing: reading it now could
  // see half a change.
  const HANDLE writer = CreateFileA(config.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(InProcessServer server(module.module_path()), FilterLoadError);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "MARVOYFILTER: load failed: the configuration file \"" + config +
                "\" cannot be read (Unable to open file \"" + config + "\")\n");
  CloseHandle(writer);
  InProcessServer server(module.module_path());  // loads once the writer is gone
}

TEST(Win32FilterModule, ExtendedLengthModulePathFindsTheConfigurationBesideIt) {
  StagedModule module;
  module.CopyCaps("filter.ini");
  module.Write("MARVOYFILTER.ini", kDebugWithName);
  std::string extended = "\\\\?\\" + module.module_path();
  std::replace(extended.begin(), extended.end(), '/', '\\');  // taken literally after "\\?\"
  {
    InProcessServer server(extended);
    EXPECT_EQ(AddedFor(server, "Example/1"), (Headers{{"X-Caps-Name", "Example"}}));
  }
  EXPECT_EQ(module.LogMessages().front(), "initialization ISAPI Filter!")
      << "the log goes beside the module, named without the prefix";
}

TEST(Win32FilterModule, ASecondLoadSharesTheModuleUntilTheLastUnload) {
  StagedModule module;
  module.CopyCaps("filter.ini");
  module.Write("MARVOYFILTER.ini", kDebugWithName);
  auto first = std::make_unique<InProcessServer>(module.module_path());
  InProcessServer second(module.module_path());
  first.reset();
  EXPECT_EQ(AddedFor(second, "Example/1"), (Headers{{"X-Caps-Name", "Example"}}));
  second.Stop();
  const Lines log = module.LogMessages();
  EXPECT_EQ(CountOf(log, "initialization ISAPI Filter!"), 1u);
  EXPECT_EQ(CountOf(log, "finalization ISAPI Filter!"), 1u);
  EXPECT_EQ(log.back(), "finalization ISAPI Filter!");
}

// Sets the user's regional time separator for the length of a test.
class RegionalTimeSeparator {
 public:
  explicit RegionalTimeSeparator(const char* separator) {
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIME, saved_, sizeof saved_);
    Set(separator);
  }
  ~RegionalTimeSeparator() { SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIME, saved_); }
  bool Set(const char* separator) {
    return SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIME, separator) != 0;
  }

 private:
  char saved_[8] = ":";
};

TEST(Win32FilterModule, TimeStampsUseTheRegionalSeparatorReadAtLoad) {
  StagedModule module;
  module.CopyCaps("filter.ini");
  module.Write("MARVOYFILTER.ini", kDebugWithName);
  RegionalTimeSeparator setting(".");
  char read_back[8] = {};
  GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIME, read_back, sizeof read_back);
  if (std::string(read_back) != ".") GTEST_SKIP() << "the time separator cannot be set here";
  {
    InProcessServer server(module.module_path());
    ASSERT_TRUE(setting.Set("-"));  // too late: the module has read its separator
    AddedFor(server, "Example/1");
  }
  const Lines lines = module.LogLines();
  ASSERT_EQ(lines.size(), 8u);
  const std::regex dotted(R"(\d\d\.\d\d\.\d\d\.\d\d\d\|[^\r\n]*\r\n)");
  for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, dotted)) << line;
}

}  // namespace
}  // namespace marvoy
