/*
 * Derives paths beside the module from its own path, searching back for the last "\", "/" or ":",
 * so Windows and POSIX paths follow the same rules.
 */
#include "filter/module_paths.h"

namespace marvoy {

std::string ReplaceExtension(std::string_view path, std::string_view extension) {
  const std::size_t found = path.find_last_of("\\/:.");
  std::string result(path);
  // Example: "dir\filter.dll" with ".ini" is cut at its dot and gives "dir\filter.ini"; "dir\.cfg"
  // keeps its dot and gives "dir\.cfg.ini".
  if (found != std::string_view::npos && path[found] == '.' && found > 0 &&
      path[found - 1] != '\\' && path[found - 1] != '/') {
    result.resize(found);
  }
  result += extension;
  return result;
}

std::string DirectoryPart(std::string_view path) {
  const std::size_t found = path.find_last_of("\\/:");
  return found == std::string_view::npos ? std::string() : std::string(path.substr(0, found + 1));
}

std::string StripExtendedLengthPrefix(std::string_view path) {
  constexpr std::string_view kPrefix = "\\\\?\\";
  if (path.starts_with(kPrefix)) path.remove_prefix(kPrefix.size());
  return std::string(path);
}

}  // namespace marvoy
