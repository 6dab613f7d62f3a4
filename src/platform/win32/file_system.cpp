#include "platform/file_system.h"

#include <windows.h>

#include <climits>

namespace marvoy::platform {
namespace {

// Owns a file handle for the length of one call.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() {
    if (valid()) CloseHandle(handle_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  bool Close() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return CloseHandle(handle) != 0;
  }

 private:
  HANDLE handle_;
};

constexpr DWORD kLargestChunk = DWORD{1} << 26;

// Paths are texts of the ANSI code page; the wide calls take them converted
// to UTF-16. Empty when the path cannot name a file: empty, too long, or
// holding a zero byte, which the wide call would take for its end and so
// reach some other file.
std::wstring WidePath(const std::string& path) {
  if (path.empty() || path.size() > INT_MAX || path.find('\0') != std::string::npos) return {};
  const int length = static_cast<int>(path.size());
  const int wide_length = MultiByteToWideChar(CP_ACP, 0, path.data(), length, nullptr, 0);
  if (wide_length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, path.data(), length, wide.data(), wide_length);
  return wide;
}

// A file on a disk that is neither a directory nor a link of any kind
// (symbolic link, junction, other reparse point): not a device, a pipe or
// a console.
bool IsPlainDiskFile(HANDLE file) {
  if (GetFileType(file) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) return false;
  return (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

}  // namespace

bool FileExists(const std::string& path) {
  const std::wstring wide = WidePath(path);
  if (wide.empty()) return false;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

PathKind KindOfPath(const std::string& path) {
  const std::wstring wide = WidePath(path);
  const DWORD attributes =
      wide.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return PathKind::Directory;
  // Devices ("NUL", "COM1") have attributes too; only an open handle tells
  // a disk file from them. Opening for no access at all needs no right to
  // the data and meets no sharing conflict.
  FileHandle file(CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.valid() && GetFileType(file.get()) != FILE_TYPE_DISK) return PathKind::Other;
  return PathKind::RegularFile;
}

bool ReadWholeFile(const std::string& path, std::string& contents) {
  const std::wstring wide = WidePath(path);
  if (wide.empty()) return false;
  // Other readers may share the file; a writer may not, so that the data is
  // not read while it changes.
  FileHandle file(CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return false;
  // A device or a pipe opens here too ("CON", "\\.\pipe\..."), but it is no
  // file to read: it could block or never end.
  if (GetFileType(file.get()) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return false;
  }
  std::string data;
  DWORD chunk = 1024;
  for (;;) {
    const std::size_t used = data.size();
    data.resize(used + chunk);
    DWORD got = 0;
    // A failed read counts as a read of nothing: the end of the data.
    if (!ReadFile(file.get(), data.data() + used, chunk, &got, nullptr)) got = 0;
    data.resize(used + got);
    if (got < chunk) break;
    if (chunk < kLargestChunk) chunk *= 2;
  }
  contents = std::move(data);
  return true;
}

bool AppendToFile(const std::string& path, std::string_view data) {
  const std::wstring wide = WidePath(path);
  if (wide.empty()) return false;
  // FILE_APPEND_DATA alone places every write at the end of the file, also
  // when several worker processes write the same day's log. OPEN_ALWAYS
  // when no file was there: one that another process created since the
  // test is appended to, never emptied. A link is opened as itself, not
  // followed, and then refused as no plain file.
  const DWORD disposition = FileExists(path) ? OPEN_EXISTING : OPEN_ALWAYS;
  FileHandle file(CreateFileW(wide.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid() || !IsPlainDiskFile(file.get())) return false;
  const char* next = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    const DWORD piece = left > kLargestChunk ? kLargestChunk : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!WriteFile(file.get(), next, piece, &written, nullptr) || written == 0) return false;
    next += written;
    left -= written;
  }
  return file.Close();
}

}  // namespace marvoy::platform
