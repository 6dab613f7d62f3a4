/*
 * Stages a copy of the built filter module in a scratch directory and reads back what the module
 * logged there. The constructor copies MARVOY_FILTER_MODULE into the ScratchDir, and Write and
 * CopyCaps place files beside it. LogFiles finds files named <prefix>marvoy_DD.MM.YYYY.log and
 * orders them by date. LogLines splits those files at CR LF, and LogMessages strips each line's
 * stamp and line end, so each method builds on the one before. CurrentDirectoryChange saves the
 * working directory and restores it on destruction.
 */
#include "filter/staged_module.h"

#include <time.h>

#include <filesystem>
#include <map>
#include <regex>

namespace marvoy::testing {

std::string BuiltModuleName() {
  return std::filesystem::path(MARVOY_FILTER_MODULE).filename().string();
}

StagedModule::StagedModule(std::string_view module_file_name)
    : module_path_(dir_.path() + std::string(module_file_name)) {
  std::filesystem::copy_file(MARVOY_FILTER_MODULE, module_path_);
}

std::string StagedModule::CopyCaps(std::string_view fixture, std::string_view name) const {
  // The fixture is read from MARVOY_FIXTURES/caps/ and written under `name`. The returned path is
  // the one Write gives.
  return Write(name, ReadFileBytes(std::string(MARVOY_FIXTURES) + "/caps/" + std::string(fixture)));
}

std::string TodayForLogName() {
  const time_t now = time(nullptr);
  tm local{};
#if defined(_WIN32)
  // localtime_s and localtime_r take their arguments in opposite order. "%d.%m.%Y" needs 10 bytes
  // plus the terminator, which fits in 16.
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  char text[16];
  strftime(text, sizeof text, "%d.%m.%Y", &local);
  return text;
}

std::vector<std::string> StagedModule::LogFiles(const std::string& log_path) const {
  // A prefix ending in a separator has no filename, so it names the directory itself. A prefix
  // like "/logs/app_" searches "/logs" for "app_marvoy_…".
  const std::filesystem::path prefix(log_path.empty() ? dir() : log_path);
  const std::filesystem::path directory = prefix.has_filename() ? prefix.parent_path() : prefix;
  const std::string name_prefix = prefix.filename().string() + "marvoy_";
  static const std::regex day(R"((\d\d)\.(\d\d)\.(\d\d\d\d)\.log)");
  // Keying by YYYYMMDD makes the map's order chronological: "05.03.2014" becomes "20140305".
  std::map<std::string, std::string> by_day;  // YYYYMMDD -> path
  // With error_code, a missing directory yields no entries instead of throwing.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    const std::string name = entry.path().filename().string();
    std::smatch date;
    // Names without the prefix become "", which the date pattern rejects.
    const std::string rest = name.rfind(name_prefix, 0) == 0 ? name.substr(name_prefix.size()) : "";
    if (!std::regex_match(rest, date, day)) continue;
    by_day[date[3].str() + date[2].str() + date[1].str()] = entry.path().string();
  }
  std::vector<std::string> files;
  for (const auto& [key, path] : by_day) files.push_back(path);
  return files;
}

std::vector<std::string> StagedModule::LogLines(const std::string& log_path) const {
  std::vector<std::string> lines;
  for (const std::string& file : LogFiles(log_path)) {
    // This skips an entry that matches the name but is not a regular file.
    if (!std::filesystem::is_regular_file(file)) continue;
    const std::string text = ReadFileBytes(file);
    // Each piece keeps its CR LF. A final fragment without one is kept as it is.
    for (std::size_t pos = 0; pos < text.size();) {
      std::size_t end = text.find("\r\n", pos);
      end = end == std::string::npos ? text.size() : end + 2;
      lines.push_back(text.substr(pos, end - pos));
      pos = end;
    }
  }
  return lines;
}

std::vector<std::string> StagedModule::LogMessages(const std::string& log_path) const {
  std::vector<std::string> messages;
  for (const std::string& line : LogLines(log_path)) {
    const std::size_t bar = line.find('|');
    // The message runs from after the first '|' to before the last two bytes, so each line is
    // assumed to end in CR LF. Continuation lines keep their leading space: " second".
    messages.push_back(line.substr(bar + 1, line.size() - bar - 3));
  }
  return messages;
}

CurrentDirectoryChange::CurrentDirectoryChange(const std::string& directory)
    : saved_(std::filesystem::current_path()) {
  std::filesystem::current_path(directory);
}

CurrentDirectoryChange::~CurrentDirectoryChange() {
  std::error_code ignored;
  // Restoring uses error_code so that a failure cannot throw from the destructor.
  std::filesystem::current_path(saved_, ignored);
}

}  // namespace marvoy::testing
