#include "foundation/ini_file.h"

#include <utility>

#include "platform/file_system.h"

namespace marvoy {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string AsciiUpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = AsciiUpper(c);
  return upper;
}

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

}  // namespace

std::string_view TrimBlanks(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

bool IsCommentText(std::string_view text) { return !text.empty() && text.front() == ';'; }

bool AsciiTextEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

bool TCustomIniFile::ReadFlag(std::string_view section, std::string_view key,
                              bool default_value) const {
  const std::string value = ReadValue(section, key, "");
  if (value.empty()) return default_value;
  return value.front() == '1';
}

TIniFile::TIniFile(std::string path) : file_path_(std::move(path)) {
  if (!platform::FileExists(file_path_)) return;
  // Read as TStrings::LoadLines reads, but parse the lines straight from
  // the file's text: a 50 MB file would otherwise be copied line by line
  // into a list that is thrown away.
  ParseText(ReadFileText(file_path_));
}

void TIniFile::ParseText(std::string_view file_text) {
  TIniFileSection* current = nullptr;
  bool first_line = true;
  SplitLines(file_text, [&](std::string_view line) {
    if (first_line && line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
    first_line = false;
    ParseLine(line, current);
  });
}

void TIniFile::ParseLine(std::string_view line, TIniFileSection*& current) {
  const std::string_view text = TrimBlanks(line);
  if (text.empty()) return;

  const bool is_comment = IsCommentText(text);
  const bool is_section_line = text.size() >= 2 && text.front() == '[' && text.back() == ']';
  if ((is_comment && current == nullptr) || is_section_line) {
    // A comment before any section opens the leading comment section.
    std::string name(is_section_line ? text.substr(1, text.size() - 2) : text);
    if (!name.empty() && !IsCommentText(name)) {
      section_index_.emplace(AsciiUpperCase(name), sections_.size());
    }
    sections_.push_back(TIniFileSection{std::move(name), {}});
    current = &sections_.back();
  } else if (current == nullptr) {
    return;
  } else if (is_comment) {
    current->Keys.push_back(TIniFileKey{std::string(text), {}});
  } else if (const std::size_t separator = text.find('='); separator == std::string_view::npos) {
    current->Keys.push_back(TIniFileKey{{}, std::string(text)});
  } else {
    current->Keys.push_back(TIniFileKey{std::string(TrimBlanks(text.substr(0, separator))),
                                        std::string(TrimBlanks(text.substr(separator + 1)))});
  }
}

const TIniFileSection* TIniFile::LookupSection(std::string_view name) const {
  if (name.empty() || IsCommentText(name)) return nullptr;
  const auto found = section_index_.find(AsciiUpperCase(name));
  return found == section_index_.end() ? nullptr : &sections_[found->second];
}

const TIniFileKey* TIniFile::LookupKey(const TIniFileSection& section, std::string_view name) {
  if (name.empty() || IsCommentText(name)) return nullptr;
  for (const TIniFileKey& key : section.Keys) {
    if (AsciiTextEqual(key.KeyName, name)) return &key;
  }
  return nullptr;
}

std::string TIniFile::ReadValue(std::string_view section, std::string_view key,
                                std::string_view default_value) const {
  const TIniFileSection* found_section = LookupSection(section);
  if (found_section == nullptr) return std::string(default_value);
  const TIniFileKey* found_key = LookupKey(*found_section, key);
  if (found_key == nullptr) return std::string(default_value);
  return std::string(Unquote(found_key->KeyValue));
}

void TIniFile::ListSections(TStrings& target) const {
  UpdateBracket bracket(target);
  target.Clear();
  for (const TIniFileSection& section : sections_) {
    if (!IsCommentText(section.SectionName)) target.Append(section.SectionName);
  }
}

void TIniFile::ListSectionLines(std::string_view section, TStrings& target) const {
  UpdateBracket bracket(target);
  target.Clear();
  const TIniFileSection* found = LookupSection(section);
  if (found == nullptr) return;
  for (const TIniFileKey& key : found->Keys) {
    const std::string_view value = Unquote(key.KeyValue);
    if (key.KeyName.empty()) {
      target.Append(std::string(value));
    } else {
      std::string line;
      line.reserve(key.KeyName.size() + 1 + value.size());
      line.append(key.KeyName).append("=").append(value);
      target.Append(std::move(line));
    }
  }
}

}  // namespace marvoy
