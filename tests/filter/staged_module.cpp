#include "filter/staged_module.h"

#include <time.h>

#include <filesystem>

namespace marvoy::testing {

StagedModule::StagedModule(std::string_view module_file_name)
    : module_path_(dir_.path() + std::string(module_file_name)) {
  std::filesystem::copy_file(MARVOY_FILTER_MODULE, module_path_);
}

std::string StagedModule::CopyCaps(std::string_view fixture, std::string_view name) const {
  return Write(name, ReadFileBytes(std::string(MARVOY_FIXTURES) + "/caps/" + std::string(fixture)));
}

std::string TodayForLogName() {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char text[16];
  strftime(text, sizeof text, "%d.%m.%Y", &local);
  return text;
}

std::vector<std::string> StagedModule::LogLines(const std::string& log_path) const {
  const std::string file =
      (log_path.empty() ? dir() : log_path) + "marvoy_" + TodayForLogName() + ".log";
  std::vector<std::string> lines;
  if (!std::filesystem::exists(file)) return lines;
  const std::string text = ReadFileBytes(file);
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t end = text.find("\r\n", pos);
    end = end == std::string::npos ? text.size() : end + 2;
    lines.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  return lines;
}

std::vector<std::string> StagedModule::LogMessages(const std::string& log_path) const {
  std::vector<std::string> messages;
  for (const std::string& line : LogLines(log_path)) {
    const std::size_t bar = line.find('|');
    messages.push_back(line.substr(bar + 1, line.size() - bar - 3));
  }
  return messages;
}

}  // namespace marvoy::testing
