// The real MARVOYFILTER.so, loaded from a directory of its own by the
// in-process host, with its configuration file beside it.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstring>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "filter/added_headers.h"
#include "filter/staged_module.h"
#include "hosts/isapi_host/in_process_server.h"

namespace marvoy {
namespace {

using host::FilterLoadError;
using host::HeaderField;
using host::HostRequest;
using host::InProcessServer;
using Headers = std::vector<HeaderField>;
using Lines = std::vector<std::string>;
using testing::AddedHeaders;
using testing::StagedModule;

// Two header names mapped to property names; the tests append this after a [marvoy] section.
constexpr char kFields[] = "[fields]\nX-Caps-Name=Name\nX-Caps-Family=Family\n";

// Unlike the shared helper, this also sends a Host header; AddedHeaders drops the first two
// returned headers, which are the request's own.
Headers AddedFor(const InProcessServer& server, const std::string& user_agent) {
  return AddedHeaders(server, {{"Host", "example.test"}, {"User-Agent", user_agent}});
}

TEST(FilterModule, RegistersForPreprocHeadersAndLog) {
  StagedModule module;
  module.CopyCaps("filter.ini");
  // Three server versions, including zero and all bits set; the filter's reply must be the same
  // for each.
  for (const DWORD server_version : {DWORD{0}, DWORD{0x60000}, DWORD{0xFFFFFFFF}}) {
    auto filter = host::FilterModule::Load(module.module_path());
    HTTP_FILTER_VERSION version;
    // The 0xAB fill makes any field the filter leaves unwritten show up as garbage rather than as
    // zero.
    std::memset(&version, 0xAB, sizeof version);
    version.dwServerFilterVersion = server_version;
    EXPECT_EQ(static_cast<DWORD>(filter->GetFilterVersion(&version)), 0xFFFFFFFFu);
    EXPECT_EQ(version.dwFilterVersion, 0x70000u);
    // 0x4200 is the ISAPI preproc-headers bit 0x4000 together with the log bit 0x200.
    EXPECT_EQ(version.dwFlags, 0x4200u);
    const std::string description(version.lpszFilterDesc, SF_MAX_FILTER_DESC_LEN);
    // The 19-byte name must be followed by zero bytes to the end of the 257-byte buffer, so the
    // filter has to clear the rest of the fill.
    EXPECT_EQ(description, std::string("Marvoy ISAPI Filter") + std::string(257 - 19, '\0'));
    EXPECT_EQ(filter->TerminateFilter(0), 1);
  }
}

TEST(FilterModule, ConfigurationBesideTheModuleDrivesHeadersAndLog) {
  StagedModule module;
  // The capabilities file sits in a subdirectory and is named by the path key, not by the default
  // location.
  const std::string caps = module.CopyCaps("filter.ini", "caps/capabilities.ini");
  // Writing a placeholder creates the logs directory, which the filter does not create itself.
  module.Write("logs/.keep", "");
  // "X-Caps-Name = Name" still yields the header "X-Caps-Name", so spaces around '=' are not part
  // of the key.
  module.Write("MARVOYFILTER.ini",
               "[marvoy]\npath=" + caps + "\ndebug=1\nlogpath=" + module.dir() +
                   "logs/\n\n[fields]\nX-Caps-Name = Name\nX-Caps-Family=Family\n");
  {
    // Scoped so that destroying the server writes the terminate and finalization lines before the
    // log is read.
    InProcessServer server(module.module_path());
    EXPECT_EQ(AddedFor(server, "Example/1.0"),
              (Headers{{"X-Caps-Name", "Example"}, {"X-Caps-Family", "Example Family"}}));
    EXPECT_EQ(AddedFor(server, "Other/2.x"),
              (Headers{{"X-Caps-Name", "Other"}, {"X-Caps-Family", "none"}}));
  }
  // Called without a directory, LogLines looks beside the module.
  EXPECT_EQ(module.LogLines(), Lines{}) << "the log goes to logpath, not beside the module";
  const Lines lines = module.LogLines(module.dir() + "logs/");
  EXPECT_EQ(module.LogMessages(module.dir() + "logs/"),
            (Lines{"initialization ISAPI Filter!", "is library", "is multithreaded",
                   "GetFilterVersion: ISAPI Filter is running!", "User-Agent: Example/1.0",
                   "add header(X-Caps-Name: Example)", "add header(X-Caps-Family: Example Family)",
                   "User-Agent: Other/2.x", "add header(X-Caps-Name: Other)",
                   "add header(X-Caps-Family: none)",
                   "TerminateFilter: ISAPI Filter terminating...", "finalization ISAPI Filter!"}));
  // Each line carries a 12-byte stamp hh:mm:ss:mmm, then '|', and ends in CRLF.
  const std::regex stamped(R"(\d\d:\d\d:\d\d:\d\d\d\|[^\r\n]*\r\n)");
  for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, stamped)) << line;
}

TEST(FilterModule, TodaysLogFileIsAppendedToNeverTruncated) {
  StagedModule module;
  module.CopyCaps("filter.ini");
  module.Write("MARVOYFILTER.ini", "[marvoy]\ndebug=1\n");
  // A log for today that already holds a line must keep it.
  module.Write("marvoy_" + testing::TodayForLogName() + ".log", "earlier line\r\n");
  InProcessServer server(module.module_path());
  server.Stop();
  const Lines lines = module.LogLines();
  // 7 = the earlier line + 4 start-up lines + the terminate and finalization lines.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines.front(), "earlier line\r\n");
  // substr(12) skips the stamp.
  EXPECT_EQ(lines.back().substr(12), "|finalization ISAPI Filter!\r\n");
}

// No MARVOYFILTER.ini is written at all.
TEST(FilterModule, WithoutConfigurationFileUsesTheDefaults) {
  StagedModule module;
  module.CopyCaps("filter.ini");
  InProcessServer server(module.module_path());
  EXPECT_EQ(AddedFor(server, "Example/1.0"), Headers{}) << "no fields, no headers";
  server.Stop();
  EXPECT_EQ(module.LogLines(), Lines{}) << "debugging is off by default";
}

TEST(FilterModule, ConfigurationNamesIgnoreAsciiCaseAndModuleWithoutExtensionWorks) {
  // The module carries no extension, and its configuration file is named after it.
  StagedModule module("capsfilter");
  const std::string caps = module.CopyCaps("filter.ini", "elsewhere.ini");
  // The section and key names are written in other cases, and "1yes" still turns debugging on, as
  // the initialization line below shows.
  module.Write("capsfilter.ini", "[MARVOY]\nPath=" + caps + "\nDEBUG=1yes\n" + kFields);
  InProcessServer server(module.module_path());
  EXPECT_EQ(AddedFor(server, "Example/9"),
            (Headers{{"X-Caps-Name", "Example"}, {"X-Caps-Family", "Example Family"}}));
  server.Stop();
  EXPECT_EQ(module.LogMessages().front(), "initialization ISAPI Filter!");
}

TEST(FilterModule, RelativeCapabilitiesPathIsTakenFromTheCurrentDirectory) {
  StagedModule module;
  module.Write("MARVOYFILTER.ini", std::string("[marvoy]\npath=caps-relative.ini\n") + kFields);
  module.CopyCaps("filter.ini", "elsewhere/caps-relative.ini");
  // The relative path resolves against the current directory, which holds the file, rather than
  // the module's directory, which does not.
  const testing::CurrentDirectoryChange moved(module.dir() + "elsewhere");
  InProcessServer server(module.module_path());
  EXPECT_EQ(AddedFor(server, "Example/1").front(), (HeaderField{"X-Caps-Name", "Example"}));
}

TEST(FilterModule, LoadFailureNamesTheCapabilitiesFileAndTheCause) {
  struct Case {
    const char* name;
    const char* caps;  // null: nothing written at the capabilities path
    std::string path;  // the "path" key; empty: the default beside the module
    std::string cause;  // what the report says after the quoted path
  };
#if !defined(_WIN32)
  // Any leftover fifo from an earlier run is removed first, because mkfifo fails on an existing
  // name.
  const std::string fifo = ::testing::TempDir() + "marvoy_caps_fifo";
  ::unlink(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
#endif
  const std::string list_error = " (List index (1) out of bounds)";
  const Case cases[] = {
      {"missing", nullptr, "", "does not exist" + list_error},
      {"empty", "", "", "lists 0 section(s)"},
      {"three sections", "[A]\n[B]\n[C]\n", "", "lists 3 section(s)"},
#if defined(_WIN32)
      {"directory", nullptr, "C:\\", "is a directory, not a file" + list_error},
      {"device", nullptr, "NUL", "is not a regular file (Unable to open file \"NUL\")"},
#else
      {"directory", nullptr, "/", "is a directory, not a file" + list_error},
      // A device or a pipe would be read without end: neither is a file.
      {"device", nullptr, "/dev/zero", "is not a regular file (Unable to open file \"/dev/zero\")"},
      {"pipe", nullptr, fifo, "is not a regular file (Unable to open file \"" + fifo + "\")"},
#endif
  };
  for (const Case& c : cases) {
    StagedModule module;
    if (c.caps != nullptr) module.Write("marvoy.ini", c.caps);
    // The path the report must quote: the given key, or marvoy.ini beside the module.
    const std::string path = c.path.empty() ? module.dir() + "marvoy.ini" : c.path;
    module.Write("MARVOYFILTER.ini",
                 "[marvoy]\ndebug=1\n" + (c.path.empty() ? "" : "path=" + c.path + "\n") + kFields);
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(InProcessServer server(module.module_path()), FilterLoadError) << c.name;
    const std::string reported = ::testing::internal::GetCapturedStderr();
    const std::string reason = "the capabilities file \"" + path + "\" " + c.cause;
    // rfind with position 0 tests for a prefix, so the report may go on after the cause.
    EXPECT_EQ(reported.rfind("MARVOYFILTER: load failed: " + reason, 0), 0u) << reported;
    const Lines messages = module.LogMessages();
    // Only the failure and the finalization are logged, never the start-up lines.
    ASSERT_EQ(messages.size(), 2u) << c.name;
    EXPECT_EQ(messages[0].rfind("load failed: " + reason, 0), 0u) << messages[0];
    EXPECT_EQ(messages[1], "finalization ISAPI Filter!") << "no initialization line before it";
  }
#if !defined(_WIN32)
  ::unlink(fifo.c_str());
#endif
  // Neither file is written: with debugging off by default, the failure reaches stderr only.
  StagedModule quiet;
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(InProcessServer server(quiet.module_path()), FilterLoadError);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("does not exist"), std::string::npos);
  EXPECT_EQ(quiet.LogLines(), Lines{}) << "debugging is off: no log at all";
}

TEST(FilterModule, ReloadingReadsTheConfigurationAfresh) {
  StagedModule module;
  module.CopyCaps("filter.ini");
  module.Write("MARVOYFILTER.ini", std::string("[marvoy]\ndebug=1\n") + kFields);
  {
    InProcessServer server(module.module_path());
    EXPECT_EQ(AddedFor(server, "Example/1").size(), 2u);
  }
  // Read after the first server is destroyed, so its stop lines are counted too.
  const std::size_t lines_of_first_load = module.LogLines().size();
  module.Write("MARVOYFILTER.ini", "[marvoy]\ndebug=0\n[fields]\nX-Only=Name\n");
  {
    InProcessServer server(module.module_path());
    EXPECT_EQ(AddedFor(server, "Example/1"), (Headers{{"X-Only", "Example"}}));
  }
  EXPECT_EQ(module.LogLines().size(), lines_of_first_load) << "debugging is off in the second load";
}

class FilterRequests : public ::testing::Test {
 protected:
  // Debugging is on unless the caller passes its own [marvoy] body; the fields text follows that
  // body unchanged.
  void Start(const std::string& fields, const std::string& marvoy_section = "debug=1\n") {
    module_.CopyCaps("filter.ini");
    module_.Write("MARVOYFILTER.ini", "[marvoy]\n" + marvoy_section + fields);
    server_ = std::make_unique<InProcessServer>(module_.module_path());
  }
  // Log messages written since the module started (after its four start-up lines).
  Lines RequestLog() const {
    const Lines all = module_.LogMessages();
    // Skips the four start-up lines; the log must hold at least that many.
    return Lines(all.begin() + 4, all.end());
  }

  StagedModule module_;
  std::unique_ptr<InProcessServer> server_;
};

TEST_F(FilterRequests, MissingUserAgentStillAddsEveryField) {
  Start(kFields);
  // With no User-Agent header the lookup still yields "Unknown" and "none", and every mapped field
  // is added.
  EXPECT_EQ(AddedHeaders(*server_, {{"Host", "x"}}),
            (Headers{{"X-Caps-Name", "Unknown"}, {"X-Caps-Family", "none"}}));
  EXPECT_EQ(RequestLog(), (Lines{"User-Agent: ", "add header(X-Caps-Name: Unknown)",
                                 "add header(X-Caps-Family: none)"}));
}

TEST_F(FilterRequests, UserAgentIsReadWholeUpTo4096Bytes) {
  Start("[fields]\nX-Caps-Name=Name\n");
  // "Example/" is 8 bytes, so the user agent is exactly 4096 bytes.
  const std::string longest = "Example/" + std::string(4088, 'x');
  ASSERT_EQ(longest.size(), 4096u);
  EXPECT_EQ(AddedFor(*server_, longest), (Headers{{"X-Caps-Name", "Example"}}));
  EXPECT_EQ(AddedFor(*server_, longest + "x"), (Headers{{"X-Caps-Name", "Unknown"}}))
      << "one byte more does not fit the buffer: the user agent reads as empty";
  const Lines log = RequestLog();
  // Two requests, each logging its user agent and one field line.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "User-Agent: " + longest);
  EXPECT_EQ(log[2], "User-Agent: ");
}

TEST_F(FilterRequests, FieldMapEntriesAreUsedAsWrittenInOrder) {
  // Duplicates are kept in order, the ";note" line becomes a header with an empty value, an
  // unknown property gives an empty value, and the property lookup ignores case.
  Start("[fields]\nX-Dup=Name\n;note\nX-Dup=Family\nX-None=NoSuchProperty\nX-Lower=name\n");
  EXPECT_EQ(AddedFor(*server_, "Example/1"), (Headers{{"X-Dup", "Example"},
                                                      {";note", ""},
                                                      {"X-Dup", "Example Family"},
                                                      {"X-None", ""},
                                                      {"X-Lower", "Example"}}));
}

TEST_F(FilterRequests, EmptyFieldMapAddsNothing) {
  // No [fields] section at all: only the user agent is logged.
  Start("");
  EXPECT_EQ(AddedFor(*server_, "Example/1"), Headers{});
  EXPECT_EQ(RequestLog(), (Lines{"User-Agent: Example/1"}));
}

TEST_F(FilterRequests, OnlyThePreprocHeadersNotificationIsHandled) {
  Start(kFields);
  // The log type, the combined 0x4200 bits, zero and URL map are all passed over without reading
  // or adding headers.
  for (const DWORD type : {SF_NOTIFY_LOG, DWORD{0x4200}, DWORD{0}, SF_NOTIFY_URL_MAP}) {
    HostRequest request(Headers{{"User-Agent", "Example/1"}});
    EXPECT_EQ(request.Notify(server_->filter(), type), SF_STATUS_REQ_NEXT_NOTIFICATION);
    EXPECT_EQ(request.get_header_calls(), 0);
    EXPECT_EQ(request.headers().size(), 1u);
  }
  EXPECT_EQ(RequestLog(), Lines{});
}

TEST_F(FilterRequests, ALoggedUserAgentContinuesAfterCrLfAndCannotForgeLines) {
  Start("");
  // The fields are empty, so the only request line logged is the user agent itself.
  AddedFor(*server_, "first\r\nsecond\nthird\r12:00:00:000|add header(X-Caps-Name: Forged)");
  const Lines lines = module_.LogLines();
  // 4 start-up lines, then the user agent split over two lines.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[4].substr(12), "|User-Agent: first\r\n");
  // The continuation takes 12 spaces in place of a stamp, and the bare LF and CR are escaped as
  // \x0A and \x0D, so the forged text cannot begin a stamped line of its own.
  EXPECT_EQ(lines[5],
            "            | second\\x0Athird\\x0D12:00:00:000|add header(X-Caps-Name: Forged)\r\n");
}

TEST_F(FilterRequests, LogPathIsAPrefixAndAMissingDirectoryLosesMessagesQuietly) {
  // Without a trailing slash, "glued" becomes the start of the log file's name.
  Start(kFields, "debug=1\nlogpath=" + module_.dir() + "glued\n");
  AddedFor(*server_, "Example/1");
  EXPECT_EQ(module_.LogFiles(module_.dir() + "glued").size(), 1u)
      << "the prefix is glued to the file name";

  StagedModule lost;
  lost.CopyCaps("filter.ini");
  lost.Write("MARVOYFILTER.ini",
             "[marvoy]\ndebug=1\nlogpath=" + lost.dir() + "no/such/dir/\n" + kFields);
  // A log directory that does not exist must not stop headers from being added.
  InProcessServer server(lost.module_path());
  EXPECT_EQ(AddedFor(server, "Example/1"),
            (Headers{{"X-Caps-Name", "Example"}, {"X-Caps-Family", "Example Family"}}));
}

#if !defined(_WIN32)  // links and modes of POSIX; Windows has its own tests of both
TEST(FilterModule, TheLogNeverFollowsALinkAndIsCreatedForOwnerAndGroupOnly) {
  StagedModule module;
  module.CopyCaps("filter.ini");
  module.Write("MARVOYFILTER.ini", std::string("[marvoy]\ndebug=1\nlogpath=") + module.dir() +
                                       "logs/\n" + kFields);
  const std::string logs = module.dir() + "logs/";
  const std::string today = logs + "marvoy_" + testing::TodayForLogName() + ".log";
  const std::string victim = module.Write("victim.txt", "precious\n");
  const std::string dangling_target = module.dir() + "created-by-link";
  std::filesystem::create_directory(logs);
  struct Case {
    const char* name;
    std::string target;
  };
  const Case cases[] = {{"link to a file", victim}, {"dangling link", dangling_target}};
  for (const Case& c : cases) {
    std::filesystem::remove(today);
    // Today's log name is a link, to an existing file in the first case and to a missing path in
    // the second.
    std::filesystem::create_symlink(c.target, today);
    {
      InProcessServer server(module.module_path());
      EXPECT_EQ(AddedFor(server, "Example/1").size(), 2u) << c.name;
    }
    // The filter neither writes through the link nor creates its target, and it leaves the link in
    // place.
    EXPECT_EQ(testing::ReadFileBytes(victim), "precious\n") << c.name;
    EXPECT_FALSE(std::filesystem::exists(dangling_target)) << c.name;
    EXPECT_TRUE(std::filesystem::is_symlink(today)) << c.name;
  }

  std::filesystem::remove(today);
  // With umask 022, a file created with mode 0666 would come out 0644; 0640 shows that the filter
  // asks for those bits itself.
  const mode_t saved_umask = ::umask(022);
  { InProcessServer server(module.module_path()); }
  ::umask(saved_umask);
  const std::vector<std::string> files = module.LogFiles(logs);
  ASSERT_FALSE(files.empty());
  struct stat info {};
  ASSERT_EQ(::lstat(files.back().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u) << "the log holds user agents: no world access";
}

TEST(FilterModule, AConfigurationFileThatIsNoRegularFileFailsTheLoad) {
  StagedModule module;
  module.CopyCaps("filter.ini");
  const std::string config = module.dir() + "MARVOYFILTER.ini";
  // A fifo at the configuration path would block any read, so the load must fail instead.
  ASSERT_EQ(::mkfifo(config.c_str(), 0600), 0);
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(InProcessServer server(module.module_path()), FilterLoadError);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "MARVOYFILTER: load failed: the configuration file \"" + config +
                "\" cannot be read (Unable to open file \"" + config + "\")\n");
}
#endif

// Server callbacks that fail, and a server that passes no records at all.
BOOL WINAPI ThrowingGetHeader(HTTP_FILTER_CONTEXT*, char*, void*, DWORD*) {
  // The exception must be caught inside the filter, logged, and the request continued.
  throw std::runtime_error("server failure");
}
BOOL WINAPI ThrowingAddHeader(HTTP_FILTER_CONTEXT*, char*, char*) {
  throw std::runtime_error("server failure");
}

TEST_F(FilterRequests, FailingServerCallbacksAreLoggedAndTheRequestGoesOn) {
  Start(kFields);
  HTTP_FILTER_CONTEXT context{};
  HTTP_FILTER_PREPROC_HEADERS failing{};
  failing.GetHeader = &ThrowingGetHeader;
  failing.AddHeader = &ThrowingAddHeader;
  // The null entry is a notification without any record, which must log the same errors as the
  // failing callbacks.
  std::vector<void*> notifications{&failing, nullptr};
#if defined(_WIN32) && !defined(_WIN64)
  // 32-bit MinGW code unwinds by tables that each module with a static
  // runtime keeps to itself: an exception thrown in this program cannot
  // pass through the DLL's frames and ends the process. IIS's own
  // callbacks throw no C++ exceptions.
  notifications.erase(notifications.begin());
#endif
  const host::FilterModule& filter = server_->filter();
  for (void* notification : notifications) {
    EXPECT_EQ(filter.HttpFilterProc(&context, SF_NOTIFY_PREPROC_HEADERS, notification),
              SF_STATUS_REQ_NEXT_NOTIFICATION);
  }
  // Per request: the failed read leaves the user agent empty, so the fields take "Unknown" and
  // "none", and each add is followed by its error.
  const Lines expected_per_request{"GetHeaderValue Error",
                                   "User-Agent: ",
                                   "add header(X-Caps-Name: Unknown)",
                                   "AddHeaderValue Error",
                                   "add header(X-Caps-Family: none)",
                                   "AddHeaderValue Error"};
  Lines expected;
  // One copy per notification actually sent, so 32-bit Windows expects a single copy.
  for (std::size_t i = 0; i < notifications.size(); ++i) {
    expected.insert(expected.end(), expected_per_request.begin(), expected_per_request.end());
  }
  EXPECT_EQ(RequestLog(), expected);
}

}  // namespace
}  // namespace marvoy
