// File services the system needs from its platform. Paths are 8-bit texts
// passed through unchanged; no call here raises an error, each one reports
// failure through its result so that callers decide what a failure means.
#pragma once

#include <string>
#include <string_view>

namespace marvoy::platform {

// True when a plain file exists at `path`. A directory (or anything else
// that is not a plain file) counts as no file.
bool FileExists(const std::string& path);

// Reads the whole file at `path` into `contents`, byte for byte. The file is
// opened for reading only, letting other readers in. Returns false, leaving
// `contents` untouched, when the file cannot be opened. A read that fails
// part-way ends the data there; what was read before is kept.
// Linear in the file size: reads in chunks that start at 1 KiB and double.
bool ReadWholeFile(const std::string& path, std::string& contents);

// Appends `data` to the plain file at `path`, creating the file when none is
// there. Never blocks on special files and never writes into anything that
// is not a plain file. Returns false when nothing could be written.
bool AppendToFile(const std::string& path, std::string_view data);

}  // namespace marvoy::platform
