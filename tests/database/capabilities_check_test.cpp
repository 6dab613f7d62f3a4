// The findings of `marvoy check`, one small fixture per kind of finding:
// tests/fixtures/check/NAME.ini with NAME.expected beside it, whose first
// line is the tool's exit status ("exit N") and whose other lines are the
// findings as "LINE severity code" (LINE 0 for the file as a whole).
// Configuration fixtures sit in check/config/ and are checked against the
// capabilities file check/config/marvoy.ini.
#include "database/capabilities_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "filter/config_check.h"
#include "support/scratch_dir.h"

namespace marvoy {
namespace {

using testing::ReadFileBytes;
using testing::ScratchDir;

// Ends in a slash, so file names and the config folder append to it directly.
const std::string kCheckFixtures = std::string(MARVOY_FIXTURES) + "/check/";

// Renders each finding for `file` as "LINE severity code", the form of the .expected lines, in the
// order the findings came; findings naming any other file are left out.
std::vector<std::string> Summaries(const TFindings& findings, const std::string& file) {
  std::vector<std::string> lines;
  for (const TFinding& finding : findings) {
    if (finding.File != file) continue;
    lines.push_back(std::to_string(finding.Line) + " " +
                    std::string(SeverityName(finding.Severity)) + " " + finding.Code);
  }
  return lines;
}

// Cuts the last four characters (".ini") to find NAME.expected, then returns each line after the
// first, the exit status, which is not compared here.
std::vector<std::string> ExpectedFindings(const std::string& ini_path) {
  std::string text = ReadFileBytes(ini_path.substr(0, ini_path.size() - 4) + ".expected");
  std::vector<std::string> lines;
  std::size_t start = text.find('\n') + 1;  // past "exit N"
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Only .ini files directly in `folder`, not in subfolders; sorted because directory_iterator gives
// no order, so reports come in a stable order.
std::vector<std::string> FixturesIn(const std::string& folder) {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".ini") paths.push_back(entry.path().string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// The lower bound keeps a nearly empty fixture folder from passing after checking little or
// nothing.
TEST(CapabilitiesCheck, ReportsEachFixtureAsExpected) {
  const std::vector<std::string> fixtures = FixturesIn(kCheckFixtures);
  ASSERT_GE(fixtures.size(), 15u);
  for (const std::string& path : fixtures) {
    const TFindings findings = CheckCapabilities(path);
    EXPECT_EQ(Summaries(findings, path), ExpectedFindings(path)) << path;
    // Every finding must also name the checked file and carry a non-empty, one-line message.
    for (const TFinding& finding : findings) {
      EXPECT_EQ(finding.File, path);
      EXPECT_FALSE(finding.Message.empty());
      EXPECT_EQ(finding.Message.find('\n'), std::string::npos);
    }
  }
}

// The shared capabilities file sits among the configuration fixtures, so it is skipped as a
// fixture of its own.
TEST(ConfigCheck, ReportsEachFixtureAsExpected) {
  const std::string caps = kCheckFixtures + "config/marvoy.ini";
  for (const std::string& path : FixturesIn(kCheckFixtures + "config")) {
    if (path == caps) continue;
    const TFindings findings = CheckFilterConfig(path, caps);
    EXPECT_EQ(Summaries(findings, path), ExpectedFindings(path)) << path;
  }
}

// A missing file and a directory both give one file-level error carrying the same index error that
// too few sections raise.
TEST(CapabilitiesCheck, AFileThatIsNotThereOrIsADirectoryFailsTheLoad) {
  ScratchDir dir;
  for (const std::string& path : {dir.path() + "missing.ini", dir.path()}) {
    const TFindings findings = CheckCapabilities(path);
    ASSERT_EQ(findings.size(), 1u) << path;
    EXPECT_EQ(findings[0].Severity, TFindingSeverity::Error);
    EXPECT_EQ(findings[0].Code, "load-failed");
    EXPECT_EQ(findings[0].Line, 0);
    EXPECT_NE(findings[0].Message.find("List index (1) out of bounds"), std::string::npos);
  }
}

TEST(CapabilitiesCheck, AFileThatCannotBeOpenedFailsTheLoadWithTheOpenError) {
  ScratchDir dir;
  // A pipe is there but is no file to read, whoever runs the test.
  const std::string path = dir.path() + "pipe.ini";
  // Needs a POSIX system for mkfifo.
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  const TFindings findings = CheckCapabilities(path);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].Code, "load-failed");
  EXPECT_NE(findings[0].Message.find("Unable to open file \"" + path + "\""), std::string::npos)
      << findings[0].Message;
}

TEST(CapabilitiesCheck, StillReportsLineFindingsWhenTooFewSectionsAreListed) {
  ScratchDir dir;
  const std::string path = dir.Write("two.ini", "x=1\n[A]\nk=1\nk=2\n[B]\n");
  EXPECT_EQ(Summaries(CheckCapabilities(path), path),
            (std::vector<std::string>{"0 error too-few-sections", "1 warning dropped-line",
                                      "4 warning duplicate-key"}));
}

TEST(ConfigCheck, AMissingConfigurationMeansDefaults) {
  ScratchDir dir;
  const std::string path = dir.path() + "MARVOYFILTER.ini";
  EXPECT_EQ(Summaries(CheckFilterConfig(path, kCheckFixtures + "clean.ini"), path),
            (std::vector<std::string>{"0 warning config-missing"}));
}

TEST(ConfigCheck, AnEmptyPathAndTheDefaultPathBesideTheModule) {
  ScratchDir dir;
  const std::string empty = dir.Write("empty.ini", "[marvoy]\npath=\"\"\n");
  EXPECT_EQ(Summaries(CheckFilterConfig(empty, kCheckFixtures + "clean.ini"), empty),
            (std::vector<std::string>{"2 error caps-path-missing"}));
  // No "path": the filter reads marvoy.ini beside the configuration file.
  const std::string no_path = dir.Write("MARVOYFILTER.ini", "[marvoy]\ndebug=0\n");
  EXPECT_EQ(Summaries(CheckFilterConfig(no_path, kCheckFixtures + "clean.ini"), no_path),
            (std::vector<std::string>{"0 error caps-path-missing"}));
  // Once a clean marvoy.ini sits beside the configuration, the check has no findings at all.
  dir.Write("marvoy.ini", ReadFileBytes(kCheckFixtures + "clean.ini"));
  EXPECT_TRUE(CheckFilterConfig(no_path, kCheckFixtures + "clean.ini").empty());
}

}  // namespace
}  // namespace marvoy
