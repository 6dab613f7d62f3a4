#include "platform/file_system.h"
#include "platform/large_pages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace marvoy::platform {
namespace {

// Owns a file descriptor for the length of one call.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

constexpr std::size_t kLargestChunk = std::size_t{1} << 26;

bool IsPlainFile(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

bool FileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

PathKind KindOfPath(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return PathKind::Missing;
  if (S_ISDIR(info.st_mode)) return PathKind::Directory;
  return S_ISREG(info.st_mode) ? PathKind::RegularFile : PathKind::Other;
}

bool IsWritableDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         ::access(path.c_str(), W_OK | X_OK) == 0;
}

bool ReadWholeFile(const std::string& path, std::string& contents) {
  // O_NONBLOCK keeps a FIFO without writer from stalling the open; it does
  // not affect reads from plain files.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  // A directory opens for reading here, and a device or a pipe would feed
  // data without end: only a regular file is a file to read.
  struct stat info {};
  if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  std::string data;
  // Room for the whole file and one byte more, up front: growing a buffer of
  // tens of megabytes by doubling would hold the old and the new copy at
  // once and keep up to half of the last one unused. Reads never ask past
  // that room unless the file grew meanwhile.
  data.reserve(static_cast<std::size_t>(info.st_size) + 1);
  // A whole file is read to be kept (a capabilities file's text lives as
  // long as its database) and read in no foreseeable order.
  AdviseLargePages(data.data(), data.capacity());
  std::size_t chunk = 1024;
  for (;;) {
    const std::size_t used = data.size();
    std::size_t ask = chunk;
    if (data.capacity() > used && data.capacity() - used < ask) ask = data.capacity() - used;
    data.resize(used + ask);
    ssize_t got;
    do {
      got = ::read(file.get(), data.data() + used, ask);
    } while (got < 0 && errno == EINTR);
    // A failed read counts as the end of the data.
    if (got <= 0) {
      data.resize(used);
      break;
    }
    data.resize(used + static_cast<std::size_t>(got));
    if (static_cast<std::size_t>(got) == ask && chunk < kLargestChunk) chunk *= 2;
  }
  contents = std::move(data);
  return true;
}

bool AppendToFile(const std::string& path, std::string_view data) {
  // Creating without O_TRUNC: a file that another process created between
  // our existence test and this open is appended to, never emptied.
  // O_NOFOLLOW: a link planted where the log goes must not redirect the
  // server's writes into another file, nor create the file it points to.
  const int flags = FileExists(path) ? (O_WRONLY | O_APPEND) : (O_WRONLY | O_APPEND | O_CREAT);
  FileDescriptor file(
      ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, S_IRUSR | S_IWUSR | S_IRGRP));
  if (!file.valid() || !IsPlainFile(file.get())) return false;
  const char* next = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    const ssize_t written = ::write(file.get(), next, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    next += written;
    left -= static_cast<std::size_t>(written);
  }
  return file.Close();
}

}  // namespace marvoy::platform
