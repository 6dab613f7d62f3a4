// Helpers that turn a fuzzer's bytes into the inputs of the system: a
// capabilities or configuration file on disk (the readers take paths), and
// a split of the bytes into parts.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

namespace marvoy::fuzz {

// A file of this process's own, rewritten for every input. Kept in memory
// (/dev/shm) where there is one, so that the disk does not set the pace.
inline const std::string& ScratchFile() {
  static const std::string path = [] {
    const std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm/" : "/tmp/";
    return base + "marvoy_fuzz_" + std::to_string(::getpid()) + ".ini";
  }();
  return path;
}

inline const std::string& WriteScratchFile(std::string_view contents) {
  std::ofstream out(ScratchFile(), std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  return ScratchFile();
}

// The first byte gives the length of a leading part (at most `max_first`
// bytes); the rest of the input is the second part.
struct TwoParts {
  std::string_view first;
  std::string_view second;
};

inline TwoParts SplitInput(const std::uint8_t* data, std::size_t size, std::size_t max_first) {
  if (size == 0) return {};
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t first = std::min<std::size_t>(data[0] % (max_first + 1), bytes.size());
  return {bytes.substr(0, first), bytes.substr(first)};
}

}  // namespace marvoy::fuzz
