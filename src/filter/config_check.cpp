/*
 * Checks a filter configuration file by reading it twice: once through TIniFile, the way the
 * filter loads it, and once as scanned lines that carry line numbers. Each problem is appended as
 * a TFinding to a list the caller owns. ConfigChecker::Run loads both readings and stops at the
 * first fatal problem. It then runs the generic INI line checks before the filter-specific ones.
 * Section lookups go through the INI reader and are mapped by index onto the scanned layout, so
 * both readings must list the same sections in the same order.
 */
#include "filter/config_check.h"

#include <memory>
#include <unordered_set>

#include "database/ini_line_check.h"
#include "filter/module_paths.h"
#include "foundation/errors.h"
#include "foundation/ini_file.h"
#include "foundation/ini_line_scan.h"
#include "platform/file_system.h"
#include "platform/text_collation.h"

namespace marvoy {
namespace {

constexpr std::string_view kConfigSection = "marvoy";
constexpr std::string_view kFieldsSection = "fields";

// Space and every control byte count as blank, so a tab before ';' is caught as well.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

class ConfigChecker {
 public:
  // Both references are kept, not copied, so the path and the findings list must outlive the
  // checker; CheckFilterConfig ensures this by using it only as a temporary.
  ConfigChecker(const std::string& path, TFindings& findings) : path_(path), findings_(findings) {}

  void Run(const std::string& capabilities_path);

 private:
  void Add(int line, TFindingSeverity severity, std::string code, std::string message) {
    findings_.push_back(TFinding{path_, line, severity, std::move(code), std::move(message)});
  }
  // The scanned section that the reader finds by `name`, or null.
  const TIniScannedSection* Section(std::string_view name) const;
  // The first key line named `key` of `section`, or null.
  const TIniLine* Key(const TIniScannedSection* section, std::string_view key) const;
  void CheckTrailingComments(const TIniScannedSection& section);
  void CheckConfigKeys(const TIniScannedSection* section);
  void CheckFields(const TIniScannedSection& section, const std::string& capabilities_path);

  const std::string& path_;
  TFindings& findings_;
  // Null until Run loads the file; Section, Key and the Check methods dereference it, so they may
  // only run after a successful load.
  std::unique_ptr<TIniFile> ini_;
  TIniLayout layout_;
};

const TIniScannedSection* ConfigChecker::Section(std::string_view name) const {
  // The found section's offset in ini_->Sections() indexes layout_.Sections; this is sound only
  // because Run stops when the two section counts differ.
  const TIniFileSection* found = ini_->LookupSection(name);
  return found == nullptr
             ? nullptr
             : &layout_.Sections[static_cast<std::size_t>(found - ini_->Sections().data())];
}

const TIniLine* ConfigChecker::Key(const TIniScannedSection* section, std::string_view key) const {
  if (section == nullptr) return nullptr;
  for (std::size_t k = 0; k < section->KeyLines.size(); ++k) {
    const TIniLine& line = layout_.KeyLine(*section, k);
    // Comment lines never match, even with a matching name; the name comparison ignores ASCII
    // case.
    if (line.Kind == TIniLineKind::Key && AsciiTextEqual(line.KeyName, key)) return &line;
  }
  return nullptr;
}

void ConfigChecker::Run(const std::string& capabilities_path) {
  // A missing file ends the check with this single warning; no other finding is produced.
  if (!platform::FileExists(path_)) {
    Add(0, TFindingSeverity::Warning, "config-missing",
        "no file at this path: the filter would use all defaults and add no headers");
    return;
  }
  // Any exception from either reading becomes one load-failed error and ends the check.
  try {
    ini_ = std::make_unique<TIniFile>(path_);
    layout_ = ScanIniLines(ReadFileText(path_));
  } catch (const std::exception& error) {
    Add(0, TFindingSeverity::Error, "load-failed",
        std::string("the filter would refuse to load: ") + error.what());
    return;
  }
  // Section maps indexes between the two readings, so differing counts would pick the wrong
  // scanned section or read past the end.
  if (layout_.Sections.size() != ini_->Sections().size()) {
    Add(0, TFindingSeverity::Error, "load-failed", "the file changed while it was being checked");
    return;
  }

  CheckIniLines(path_, layout_, findings_);
  const std::vector<bool> readable = ReadableSections(layout_);
  const TIniScannedSection* config = Section(kConfigSection);
  const TIniScannedSection* fields = Section(kFieldsSection);
  for (std::size_t s = 0; s < layout_.Sections.size(); ++s) {
    // Every line of "fields" adds a header, repeated names included.
    if (readable[s] && &layout_.Sections[s] != fields) {
      CheckRepeatedKeys(path_, layout_, s, TKeyReading::FirstCopy, findings_);
    }
  }
  if (config != nullptr) CheckTrailingComments(*config);
  CheckConfigKeys(config);
  if (fields != nullptr) {
    CheckTrailingComments(*fields);
    CheckFields(*fields, capabilities_path);
  }
}

void ConfigChecker::CheckTrailingComments(const TIniScannedSection& section) {
  for (std::size_t k = 0; k < section.KeyLines.size(); ++k) {
    const TIniLine& line = layout_.KeyLine(section, k);
    if (line.Kind != TIniLineKind::Key) continue;
    const std::string& value = line.KeyValue;
    // At most one finding per line, at the first ';' that follows a blank; starting at p = 1
    // leaves a value that begins with ';' unflagged. For the value "1 ; on", the scan stops at p =
    // 2 and reports the kept tail "; on".
    for (std::size_t p = 1; p < value.size(); ++p) {
      if (value[p] == ';' && IsBlank(value[p - 1])) {
        Add(line.Number, TFindingSeverity::Warning, "trailing-comment",
            "value " + Quoted(value) + " keeps " + Quoted(value.substr(p)) +
                ": a ';' after a value starts no comment");
        break;
      }
    }
  }
}

void ConfigChecker::CheckConfigKeys(const TIniScannedSection* config) {
  // Unknown keys are looked for only when [marvoy] exists; the checks below still run without it,
  // and the path check then uses the default.
  if (config != nullptr) {
    for (std::size_t k = 0; k < config->KeyLines.size(); ++k) {
      const TIniLine& line = layout_.KeyLine(*config, k);
      if (line.Kind != TIniLineKind::Key || line.KeyName.empty()) continue;
      if (!AsciiTextEqual(line.KeyName, "path") && !AsciiTextEqual(line.KeyName, "debug") &&
          !AsciiTextEqual(line.KeyName, "logpath")) {
        Add(line.Number, TFindingSeverity::Warning, "unknown-key",
            "key " + Quoted(line.KeyName) +
                " is not read by the filter, which reads only path, debug and logpath here");
      }
    }
  }

  const TIniLine* path = Key(config, "path");
  // The default is "marvoy.ini" in the checked file's directory, the same default the filter falls
  // back to when the key is absent.
  const std::string capabilities =
      ini_->ReadValue(kConfigSection, "path", DirectoryPart(path_) + "marvoy.ini");
  if (path != nullptr && capabilities.empty()) {
    Add(path->Number, TFindingSeverity::Error, "caps-path-missing",
        "the capabilities path is empty: the filter reads no capabilities file and refuses to "
        "load");
  } else if (!platform::FileExists(capabilities)) {
    Add(path != nullptr ? path->Number : 0, TFindingSeverity::Error, "caps-path-missing",
        (path != nullptr ? "the capabilities file " : "no path is given, and the default ") +
            Quoted(capabilities) +
            " does not exist (relative paths are taken from the current directory): the filter "
            "would refuse to load");
  }

  const bool debug = ini_->ReadFlag(kConfigSection, "debug", false);
  // Only a debug line that the reader treats as off is examined; values such as "TRUE" or "Yes"
  // draw a warning because they look meant to switch the log on.
  if (const TIniLine* line = Key(config, "debug"); line != nullptr && !debug) {
    const std::string value = ini_->ReadValue(kConfigSection, "debug", "");
    for (const std::string_view meant_on : {"true", "yes", "on"}) {
      if (AsciiTextEqual(value, meant_on)) {
        Add(line->Number, TFindingSeverity::Warning, "debug-off",
            "debug=" + value +
                " leaves the debug log off: only a value starting with '1' "
                "switches it on");
      }
    }
  }

  if (const TIniLine* line = Key(config, "logpath"); line != nullptr) {
    const std::string logpath = ini_->ReadValue(kConfigSection, "logpath", "");
    // A file name is appended before taking the directory part, so a prefix like "logs/web" is
    // judged by the directory the log files would land in; an empty result stands for the current
    // directory.
    const std::string directory = DirectoryPart(logpath + "marvoy_.log");
    if (!platform::IsWritableDirectory(directory.empty() ? "." : directory)) {
      // The severity drops to a note while debug is off, since no log would be written then
      // anyway.
      Add(line->Number, debug ? TFindingSeverity::Warning : TFindingSeverity::Note,
          "logpath-unusable",
          "the log directory " + Quoted(directory.empty() ? "." : directory) +
              " is missing or not writable: " +
              (debug ? "no debug log is written" : "no debug log could be written (debug is off)"));
    }
    // When taking the directory part shortens the value, its remainder becomes the start of every
    // log file name.
    if (!logpath.empty() && DirectoryPart(logpath).size() != logpath.size()) {
      Add(line->Number, TFindingSeverity::Note, "logpath-prefix",
          "logpath " + Quoted(logpath) +
              " does not end in a separator: it is the start of each log file name, as in " +
              Quoted(logpath + "marvoy_DD.MM.YYYY.log"));
    }
  }
}

void ConfigChecker::CheckFields(const TIniScannedSection& fields,
                                const std::string& capabilities_path) {
  // Property names as Lookup's list compares them.
  std::unordered_set<std::string> properties;
  bool have_properties = false;
  // Only the first section of each name, the one LookupSection returns, contributes properties;
  // empty and comment key names are not properties.
  try {
    const TIniFile capabilities(capabilities_path);
    for (const TIniFileSection& section : capabilities.Sections()) {
      if (capabilities.LookupSection(section.SectionName) != &section) continue;
      for (const TIniFileKey& key : section.Keys) {
        if (!key.KeyName.empty() && !IsCommentText(key.KeyName)) {
          properties.insert(platform::CollationKey(key.KeyName));
        }
      }
    }
    // Stays false when loading throws or the file has no sections; property checks are then
    // skipped, while comment-field warnings still go out.
    have_properties = !capabilities.Sections().empty();
  } catch (const std::exception&) {
    // An unreadable capabilities file is reported on its own account.
  }

  for (std::size_t k = 0; k < fields.KeyLines.size(); ++k) {
    const TIniLine& line = layout_.KeyLine(fields, k);
    if (line.Kind == TIniLineKind::Comment) {
      // The appended "=" guarantees that find succeeds, so the name shown is KeyName up to its
      // first '=', or all of KeyName when it has none.
      const std::string entry = line.KeyName + "=";
      Add(line.Number, TFindingSeverity::Warning, "comment-field",
          "comment line inside [fields] adds a header named " +
              Quoted(std::string_view(entry).substr(0, entry.find('='))) +
              ": comments are not skipped there");
      continue;
    }
    if (line.Kind != TIniLineKind::Key || !have_properties) continue;
    // Surrounding quotes are removed first; a value that is empty after that names no property.
    const std::string_view property = Unquote(line.KeyValue);
    if (property.empty()) {
      Add(line.Number, TFindingSeverity::Warning, "unknown-property",
          "field " + Quoted(line.KeyName) + " names no property: its header is always empty");
    } else if (properties.count(platform::CollationKey(property)) == 0) {
      Add(line.Number, TFindingSeverity::Warning, "unknown-property",
          "field " + Quoted(line.KeyName) + " names the property " + Quoted(property) +
              ", which no section of " + Quoted(capabilities_path) +
              " defines: its header is always empty");
    }
  }
}

}  // namespace

TFindings CheckFilterConfig(const std::string& config_path, const std::string& capabilities_path) {
  TFindings findings;
  // Every finding lands in the local list, which is sorted before it is returned.
  ConfigChecker(config_path, findings).Run(capabilities_path);
  SortFindings(findings);
  return findings;
}

}  // namespace marvoy
