#include <gtest/gtest.h>

#include <string>

#include "filter/debug_log.h"
#include "filter/module_paths.h"

namespace marvoy {
namespace {

TEST(ModulePaths, ReplaceExtensionChangesOnlyTheFileNamesLastExtension) {
  struct Case {
    const char* path;
    const char* result;
  };
  const Case cases[] = {
      {"C:\\filters\\MARVOYFILTER.dll", "C:\\filters\\MARVOYFILTER.ini"},
      {"C:\\a\\b.c.dll", "C:\\a\\b.c.ini"},
      {"C:\\my.dir\\filter", "C:\\my.dir\\filter.ini"},
      {"C:\\filters\\.dll", "C:\\filters\\.dll.ini"},
      {"C:\\filters\\capsfilter", "C:\\filters\\capsfilter.ini"},
      {"/usr/lib/marvoy/MARVOYFILTER.so", "/usr/lib/marvoy/MARVOYFILTER.ini"},
      {"/opt/my.dir/filter", "/opt/my.dir/filter.ini"},
      {"/opt/.so", "/opt/.so.ini"},
      {"C:file.dll", "C:file.ini"},
      {".dll", ".dll.ini"},
      {"", ".ini"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReplaceExtension(c.path, ".ini"), c.result) << c.path;
}

TEST(ModulePaths, DirectoryPartKeepsTheLastSeparator) {
  EXPECT_EQ(DirectoryPart("C:\\filters\\MARVOYFILTER.dll"), "C:\\filters\\");
  EXPECT_EQ(DirectoryPart("/usr/lib/MARVOYFILTER.so"), "/usr/lib/");
  EXPECT_EQ(DirectoryPart("C:file"), "C:");
  EXPECT_EQ(DirectoryPart("file.so"), "");
  EXPECT_EQ(DirectoryPart(""), "");
}

TEST(ModulePaths, ExtendedLengthPrefixIsRemovedOnlyAtTheStart) {
  EXPECT_EQ(StripExtendedLengthPrefix("\\\\?\\C:\\filters\\MARVOYFILTER.dll"),
            "C:\\filters\\MARVOYFILTER.dll");
  EXPECT_EQ(StripExtendedLengthPrefix("\\\\?\\UNC\\server\\share\\f.dll"),
            "UNC\\server\\share\\f.dll");
  EXPECT_EQ(StripExtendedLengthPrefix("C:\\x\\\\?\\f.dll"), "C:\\x\\\\?\\f.dll");
  EXPECT_EQ(StripExtendedLengthPrefix("/usr/lib/MARVOYFILTER.so"), "/usr/lib/MARVOYFILTER.so");
}

TEST(DebugLog, FileNameGluesThePathToTheDate) {
  platform::LocalDateTime date;
  date.year = 2014;
  date.month = 3;
  date.day = 5;
  EXPECT_EQ(LogFileName("C:\\logs\\", date), "C:\\logs\\marvoy_05.03.2014.log");
  EXPECT_EQ(LogFileName("C:\\logs", date), "C:\\logsmarvoy_05.03.2014.log");
  EXPECT_EQ(LogFileName("", date), "marvoy_05.03.2014.log");
}

TEST(DebugLog, LinesCarryTheTimeAndContinueAfterEachCrLf) {
  platform::LocalDateTime time;
  time.hour = 14;
  time.minute = 3;
  time.second = 27;
  time.millisecond = 45;
  struct Case {
    std::string message;
    std::string line;
  };
  const Case cases[] = {
      {"add header(X-Caps-Name: Example)", "14:03:27:045|add header(X-Caps-Name: Example)\r\n"},
      {"first\r\nsecond", "14:03:27:045|first\r\n            | second\r\n"},
      {"", "14:03:27:045|\r\n"},
      {"end\r\n", "14:03:27:045|end\r\n            | \r\n"},
      {"a\nb\rc", "14:03:27:045|a\nb\rc\r\n"},
      {"a\r\r\n\r\nb", "14:03:27:045|a\r\r\n            | \r\n            | b\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatLogLine(time, ':', c.message), c.line);
  time.hour = 0;
  time.millisecond = 999;
  EXPECT_EQ(FormatLogLine(time, '.', "x"), "00.03.27.999|x\r\n");
}

}  // namespace
}  // namespace marvoy
