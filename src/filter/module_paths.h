// Path texts of the filter module: where its configuration and default data
// files are, derived from its own file name. Both "\" and "/" separate
// directories, so the same rules serve Windows and POSIX paths.
#pragma once

#include <string>
#include <string_view>

namespace marvoy {

// `path` with its last extension replaced by `extension` (which brings its
// own dot), or with `extension` appended when the file name has none. A dot
// that starts the file name, or one in a directory name, is no extension.
std::string ReplaceExtension(std::string_view path, std::string_view extension);

// `path` up to and including its last "\", "/" or ":"; empty when it has none.
std::string DirectoryPart(std::string_view path);

// `path` without a leading extended-length prefix "\\?\" (only at the very
// start; the rest, "UNC\" included, stays as it is).
std::string StripExtendedLengthPrefix(std::string_view path);

}  // namespace marvoy
