/*
 * Creates a uniquely named directory under the system temporary directory when constructed, and
 * removes it with all its contents when destroyed. POSIX uses mkdtemp; Windows draws random names
 * until one is created. The stored path ends in the separator, so Write only appends a relative
 * name to it. Write and ReadFileBytes both work in binary, so bytes round-trip unchanged.
 */
#include "support/scratch_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#if defined(_WIN32)
#include <mutex>
#include <random>
#endif

namespace marvoy::testing {

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "marvoy-test-XXXXXX").string();
#if defined(_WIN32)
  // No mkdtemp: try fresh names until creating one succeeds.
  static std::random_device seed;
  // Shared by every ScratchDir in the process; the lock serialises draws from the one generator.
  static std::mt19937_64 random(seed());
  static std::mutex random_lock;
  for (int attempt = 0;; ++attempt) {
    std::string name = pattern;
    {
      const std::lock_guard<std::mutex> hold(random_lock);
      for (std::size_t i = name.size() - 6; i < name.size(); ++i) {
        name[i] = "abcdefghijklmnopqrstuvwxyz0123456789"[random() % 36];
      }
    }
    // create_directory returns false when the name already exists, so a taken name leads to a new
    // draw. After 101 tries it throws.
    if (std::filesystem::create_directory(name)) {
      pattern = name;
      break;
    }
    if (attempt == 100) throw std::runtime_error("cannot create a scratch directory");
  }
  // Ends in a backslash, as the paths that Windows itself reports (a module's own
  // file name, say) do, so that tests can compare them as texts.
  path_ = pattern + "\\";
#else
  // mkdtemp replaces the six X characters in place in the string's buffer, so `pattern` ends up
  // holding the created name.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern + "/";
#endif
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::Write(std::string_view name, std::string_view contents) const {
  const std::string full = path_ + std::string(name);
  // Lets names such as "sub/caps.ini" work by creating their folders first.
  std::filesystem::create_directories(std::filesystem::path(full).parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  if (!out) throw std::runtime_error("cannot write " + full);
  return full;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace marvoy::testing
