/*
 * Tests the helpers that turn a module path into its configuration and log file names and that
 * format debug log lines, and it checks the README's ini example against the real reader. The path
 * tests run tables of strings through ReplaceExtension, DirectoryPart and
 * StripExtendedLengthPrefix. The log tests fill LocalDateTime fields by hand rather than reading
 * the clock, so every expected string is fixed. The README test cuts out the first ```ini block,
 * writes it to a temporary file and reads it with TIniFile.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "filter/debug_log.h"
#include "filter/module_paths.h"
#include "foundation/ini_file.h"
#include "platform/file_system.h"

namespace marvoy {
namespace {

// Only the last path component's extension is replaced. A dot in a directory ("my.dir") is not an
// extension. A name that starts with a dot (".dll", "/opt/.so") counts as having none, so ".ini"
// is appended. '\\', '/' and a drive colon ("C:file.dll") all end the directory part, and an empty
// path gives just ".ini".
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

// The trailing separator or drive colon is kept, so a file name can be appended directly. A name
// with no separator gives an empty directory.
TEST(ModulePaths, DirectoryPartKeepsTheLastSeparator) {
  EXPECT_EQ(DirectoryPart("C:\\filters\\MARVOYFILTER.dll"), "C:\\filters\\");
  EXPECT_EQ(DirectoryPart("/usr/lib/MARVOYFILTER.so"), "/usr/lib/");
  EXPECT_EQ(DirectoryPart("C:file"), "C:");
  EXPECT_EQ(DirectoryPart("file.so"), "");
  EXPECT_EQ(DirectoryPart(""), "");
}

// Only the four-byte "\\?\" at the very start is removed. The UNC form therefore keeps "UNC\"
// rather than becoming "\\server", and the same bytes in the middle of a path stay.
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
  // The date is zero-padded day.month.year, so 2014-3-5 becomes "05.03.2014".
  EXPECT_EQ(LogFileName("C:\\logs\\", date), "C:\\logs\\marvoy_05.03.2014.log");
  // No separator is inserted, so a directory without its trailing '\\' runs straight into
  // "marvoy_".
  EXPECT_EQ(LogFileName("C:\\logs", date), "C:\\logsmarvoy_05.03.2014.log");
  EXPECT_EQ(LogFileName("", date), "marvoy_05.03.2014.log");
}

// A line is HH:MM:SS:mmm with the given separator, then '|', the message and CR LF, so millisecond
// 45 becomes "045". Each CR LF in the message starts a continuation line of 12 spaces (the stamp's
// width), then "| ". Other control bytes, including a lone CR or LF and 0x7F, become \xHH, while
// bytes 0x80 and above pass unchanged. In "a\r\r\n\r\nb", the first CR is lone and is escaped, and
// the two CR LFs give one empty continuation line and one holding "b".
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
  // The last case gives its length, 10, explicitly because the literal holds a zero byte.
  const Case cases[] = {
      {"add header(X-Caps-Name: Example)", "14:03:27:045|add header(X-Caps-Name: Example)\r\n"},
      {"first\r\nsecond", "14:03:27:045|first\r\n            | second\r\n"},
      {"", "14:03:27:045|\r\n"},
      {"end\r\n", "14:03:27:045|end\r\n            | \r\n"},
      // A lone LF or CR cannot start a line of its own: a user agent could
      // forge a whole log line with it.
      {"a\nb\rc", "14:03:27:045|a\\x0Ab\\x0Dc\r\n"},
      {"Bot\n14:03:27:046|add header(X: forged)",
       "14:03:27:045|Bot\\x0A14:03:27:046|add header(X: forged)\r\n"},
      {"a\r\r\n\r\nb", "14:03:27:045|a\\x0D\r\n            | \r\n            | b\r\n"},
      {"\n\r", "14:03:27:045|\\x0A\\x0D\r\n"},
      {std::string("\x1B[31m\t\0\x7F\x80\xFF", 10), "14:03:27:045|\\x1B[31m\\x09\\x00\\x7F\x80\xFF\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatLogLine(time, ':', c.message), c.line);
  // Hour 0 is still padded to "00", and the separator comes from the caller, here '.'.
  time.hour = 0;
  time.millisecond = 999;
  EXPECT_EQ(FormatLogLine(time, '.', "x"), "00.03.27.999|x\r\n");
}

// Administrators copy the README's example: it must mean what it says.
TEST(Configuration, TheReadmeExampleReadsAsItsCommentsSay) {
  std::string readme;
  ASSERT_TRUE(platform::ReadWholeFile(MARVOY_README, readme));
  const std::size_t start = readme.find("```ini\n");
  ASSERT_NE(start, std::string::npos);
  // 7 is the length of "```ini\n", so the example starts on the line after the fence.
  const std::size_t body = start + 7;
  // The example runs to the next fence. Without one, find gives npos and substr clamps the count
  // to the rest of the file.
  const std::string example = readme.substr(body, readme.find("```", body) - body);
  const std::string path = ::testing::TempDir() + "readme_example.ini";
  {
    // Binary mode keeps the README's line ends. The enclosing block closes the stream, flushing it
    // before the reader opens the file.
    std::ofstream out(path, std::ios::binary);
    out << example;
  }
  const TIniFile config(path);
  EXPECT_EQ(config.ReadValue("marvoy", "path", ""), "/etc/marvoy/marvoy.ini");
  EXPECT_TRUE(config.ReadFlag("marvoy", "debug", false));
  EXPECT_EQ(config.ReadValue("marvoy", "logpath", ""), "/var/log/marvoy/");
  // ListSectionLines gives the [fields] key lines in file order as "name=value".
  TStringList fields;
  config.ListSectionLines("fields", fields);
  ASSERT_EQ(fields.Count(), 2);
  EXPECT_EQ(fields.LineAt(0), "X-Caps-Browser=Browser");
  EXPECT_EQ(fields.LineAt(1), "X-Caps-Platform=Platform");
}

}  // namespace
}  // namespace marvoy
