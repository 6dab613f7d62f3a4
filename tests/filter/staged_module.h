// A copy of the built filter module in a directory of its own, with the
// configuration and capabilities files a test writes beside it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/scratch_dir.h"

namespace marvoy::testing {

// The file name of the module the build made.
std::string BuiltModuleName();

class StagedModule {
 public:
  // The default name is that of the built module: MARVOYFILTER.so or .dll.
  explicit StagedModule(std::string_view module_file_name = BuiltModuleName());

  const std::string& dir() const { return dir_.path(); }
  const std::string& module_path() const { return module_path_; }
  std::string Write(std::string_view name, std::string_view contents) const {
    return dir_.Write(name, contents);
  }
  // Copies a fixture capabilities file next to the module under `name`.
  std::string CopyCaps(std::string_view fixture, std::string_view name = "marvoy.ini") const;

  // The lines of the log files under the prefix `log_path` (default: the
  // module's directory), oldest day first, each with its time stamp and
  // CR LF; empty when there is none. Reading every day's file keeps a test
  // that runs across midnight whole.
  std::vector<std::string> LogLines(const std::string& log_path = "") const;
  // The log files under the prefix `log_path`, oldest day first.
  std::vector<std::string> LogFiles(const std::string& log_path = "") const;
  // The same lines without their time stamps and line ends.
  std::vector<std::string> LogMessages(const std::string& log_path = "") const;

 private:
  ScratchDir dir_;
  std::string module_path_;
};

// The local date as the log names its files: DD.MM.YYYY.
std::string TodayForLogName();

// Changes the current directory for its lifetime and then restores it, so
// that a test that moves leaves the others where they were.
class CurrentDirectoryChange {
 public:
  explicit CurrentDirectoryChange(const std::string& directory);
  ~CurrentDirectoryChange();
  CurrentDirectoryChange(const CurrentDirectoryChange&) = delete;
  CurrentDirectoryChange& operator=(const CurrentDirectoryChange&) = delete;

 private:
  std::filesystem::path saved_;
};

}  // namespace marvoy::testing
