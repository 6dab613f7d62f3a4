// File services the system needs from its platform. Paths are 8-bit texts
// passed through unchanged; no call here raises an error, each one reports
// failure through its result so that callers decide what a failure means.
#pragma once

#include <string>
#include <string_view>

namespace marvoy::platform {

// True when something other than a directory exists at `path` (a plain
// file, or a special file that then fails to open as one).
bool FileExists(const std::string& path);

// True when `path` names a directory in which this process may create
// files.
bool IsWritableDirectory(const std::string& path);

// What is at a path, for messages that tell an administrator what is wrong.
enum class PathKind { Missing, Directory, RegularFile, Other };
PathKind KindOfPath(const std::string& path);

// Reads the whole regular file at `path` into `contents`, byte for byte.
// The file is opened for reading only, letting other readers in. Returns
// false, leaving `contents` untouched, when the file cannot be opened or is
// not a regular file: a device or a pipe could feed data without end. A
// read that fails part-way ends the data there; what was read before is
// kept. Linear in the file size: reads in chunks that start at 1 KiB and
// double.
bool ReadWholeFile(const std::string& path, std::string& contents);

// Appends `data` to the plain file at `path`, creating it when none is
// there, readable by its owner and group only (it holds request data; on
// Windows a new file takes the permissions of its folder instead).
// Never follows a symbolic link in the last component of the path, never
// blocks on special files and never writes into anything that is not a
// plain file. Returns false when nothing could be written.
bool AppendToFile(const std::string& path, std::string_view data);

}  // namespace marvoy::platform
