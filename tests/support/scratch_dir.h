// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
#pragma once

#include <string>
#include <string_view>

namespace marvoy::testing {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // The directory, ending in "/" (in a backslash on Windows).
  const std::string& path() const { return path_; }
  // Writes `contents` byte for byte to `name` inside the directory; returns its full path.
  std::string Write(std::string_view name, std::string_view contents) const;

 private:
  std::string path_;
};

// The whole contents of a file; throws when it cannot be read.
std::string ReadFileBytes(const std::string& path);

}  // namespace marvoy::testing
