// The Windows file services: which files the readers and the log accept,
// how they share a file with other handles, and that the 8-bit paths of the
// system reach the files they name in the ANSI code page.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/errors.h"
#include "foundation/string_list.h"
#include "platform/file_system.h"
#include "support/scratch_dir.h"

namespace marvoy {
namespace {

using testing::ReadFileBytes;
using testing::ScratchDir;

// An open handle of another user of the file, for the length of a test.
class OtherHandle {
 public:
  OtherHandle(const std::string& path, DWORD access, DWORD share)
      : handle_(CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~OtherHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

TEST(Win32FileSystem, ReadingAcceptsOnlyPlainDiskFiles) {
  ScratchDir dir;
  const std::string file = dir.Write("plain.ini", "a=1\r\n");
  std::string contents = "untouched";
  EXPECT_FALSE(platform::ReadWholeFile(dir.path(), contents)) << "a directory";
  EXPECT_FALSE(platform::ReadWholeFile("NUL", contents)) << "a device";
  EXPECT_FALSE(platform::ReadWholeFile(dir.path() + "absent.ini", contents));
  EXPECT_FALSE(platform::ReadWholeFile(file + std::string(1, '\0') + "x", contents))
      << "a zero byte must not cut the path short";
  EXPECT_EQ(contents, "untouched");
  EXPECT_TRUE(platform::ReadWholeFile(file, contents));
  EXPECT_EQ(contents, "a=1\r\n");
  EXPECT_FALSE(platform::FileExists(dir.path()));
  EXPECT_TRUE(platform::FileExists(file));
}

TEST(Win32FileSystem, ReadingSharesWithReadersButNotWithWriters) {
  ScratchDir dir;
  const std::string file = dir.Write("caps.ini", "[s]\r\n");
  std::string contents;
  {
    const OtherHandle reader(file, GENERIC_READ, FILE_SHARE_READ);
    ASSERT_TRUE(reader.valid());
    EXPECT_TRUE(platform::ReadWholeFile(file, contents));
  }
  {
    const OtherHandle writer(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(writer.valid());
    TStringList list;
    EXPECT_THROW(list.LoadLines(file), EFOpenError) << "a file being written is not read";
  }
}

TEST(Win32FileSystem, AppendingCreatesOrExtendsAPlainFileOnly) {
  ScratchDir dir;
  const std::string log = dir.path() + "marvoy_01.01.2030.log";
  EXPECT_TRUE(platform::AppendToFile(log, "one\r\n"));
  EXPECT_TRUE(platform::AppendToFile(log, "two\r\n"));
  EXPECT_EQ(ReadFileBytes(log), "one\r\ntwo\r\n");
  {
    // An administrator reading the log, and another worker process writing
    // it, do not stop the next line.
    const OtherHandle reader(log, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    const OtherHandle writer(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(reader.valid() && writer.valid());
    EXPECT_TRUE(platform::AppendToFile(log, "three\r\n"));
  }
  EXPECT_EQ(ReadFileBytes(log), "one\r\ntwo\r\nthree\r\n");
  EXPECT_FALSE(platform::AppendToFile(dir.path(), "x")) << "a directory";
  EXPECT_FALSE(platform::AppendToFile("NUL", "x")) << "a device";
  EXPECT_FALSE(platform::AppendToFile(dir.path() + "no\\such\\dir\\x.log", "x"));
  EXPECT_FALSE(platform::AppendToFile(log + std::string(1, '\0') + "x", "x"));
  EXPECT_EQ(ReadFileBytes(log), "one\r\ntwo\r\nthree\r\n");
}

TEST(Win32FileSystem, AppendingDoesNotFollowASymbolicLink) {
  ScratchDir dir;
  const std::string target = dir.Write("target.txt", "kept\r\n");
  const std::string link = dir.path() + "marvoy_01.01.2030.log";
  // Creating links takes a privilege on Windows, and Wine only pretends to.
  if (!CreateSymbolicLinkA(link.c_str(), target.c_str(), 0) ||
      GetFileAttributesA(link.c_str()) == INVALID_FILE_ATTRIBUTES ||
      (GetFileAttributesA(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    GTEST_SKIP() << "no symbolic links here";
  }
  EXPECT_FALSE(platform::AppendToFile(link, "line\r\n"));
  EXPECT_EQ(ReadFileBytes(target), "kept\r\n");
}

TEST(Win32FileSystem, PathsAreTextsOfTheAnsiCodePage) {
  ScratchDir dir;
  // "\xE9" is e-acute in the code page of Western European systems; the
  // file is made with its UTF-16 name, independently of the code page.
  const UINT code_page = GetACP();
  wchar_t wide_name[8] = {};
  ASSERT_EQ(MultiByteToWideChar(code_page, 0, "\xE9t\xE9.ini", -1, wide_name, 8), 8);
  const std::filesystem::path wide_file = std::filesystem::path(dir.path()) / wide_name;
  {
    HANDLE file = CreateFileW(wide_file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, "k=v", 3, &written, nullptr);
    CloseHandle(file);
  }
  const std::string ansi_path = dir.path() + "\xE9t\xE9.ini";
  std::string contents;
  EXPECT_TRUE(platform::FileExists(ansi_path)) << "code page " << code_page;
  EXPECT_TRUE(platform::ReadWholeFile(ansi_path, contents));
  EXPECT_EQ(contents, "k=v");
}

}  // namespace
}  // namespace marvoy
