/*
 * Checks a capabilities file the way the filter would load it and collects findings. Run first
 * builds a TMarvoy, so load failures are the engine's own. When that fails for a reason other than
 * a missing path or a directory, it reads the file again as a plain TIniFile. It then scans the
 * raw lines into layout_ and runs the line, repeated-key and parent checks, plus the layout and
 * shadowed-pattern checks when the engine was built. ini_, layout_ and readable_ are set inside
 * Run before any check reads them, so the checks are only valid during Run. CheckCapabilities
 * sorts the collected findings.
 */
#include "database/capabilities_check.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "database/capabilities.h"
#include "database/ini_line_check.h"
#include "database/shadowed_patterns.h"
#include "foundation/errors.h"
#include "foundation/ini_file.h"
#include "foundation/ini_line_scan.h"
#include "platform/file_system.h"

namespace marvoy {
namespace {

constexpr std::string_view kDefaultProperties = "DefaultProperties";
constexpr std::string_view kFallbackSection = "*";
constexpr std::string_view kParentKey = "parent";

// One checker per file and per call: it holds references to the caller's path and findings list,
// and pointers that are valid only while Run's locals live.
class CapabilitiesChecker {
 public:
  CapabilitiesChecker(const std::string& path, TFindings& findings)
      : path_(path), findings_(findings) {}

  void Run();

 private:
  void Add(int line, TFindingSeverity severity, std::string code, std::string message) {
    findings_.push_back(TFinding{path_, line, severity, std::move(code), std::move(message)});
  }
  // Positions in layout_.Sections of the sections that ListSections lists.
  std::vector<std::size_t> ListedSections() const;
  // The line to report a parent problem at: the first key line named "parent" (ASCII case ignored)
  // of that section, or else the section's header line.
  int ParentLine(std::size_t section) const;
  void CheckLayout(const std::vector<std::size_t>& listed);
  void CheckParents();
  void CheckShadowedPatterns(const TMarvoy& caps, const std::vector<std::size_t>& listed);

  // A reference, so the checker must not outlive the string it was given; CheckCapabilities keeps
  // both within one call.
  const std::string& path_;
  TFindings& findings_;
  // Not owned: it points into either the engine's file or own_ini, both locals of Run.
  const TIniFile* ini_ = nullptr;
  TIniLayout layout_;
  // Per position in layout_.Sections, from ReadableSections. CheckParents also indexes
  // ini_->Sections() with it, which holds because Run stops when the two counts differ.
  std::vector<bool> readable_;
};

std::vector<std::size_t> CapabilitiesChecker::ListedSections() const {
  std::vector<std::size_t> listed;
  for (std::size_t s = 0; s < layout_.Sections.size(); ++s) {
    if (!IsCommentText(layout_.Sections[s].SectionName)) listed.push_back(s);
  }
  return listed;
}

int CapabilitiesChecker::ParentLine(std::size_t section) const {
  const TIniScannedSection& scanned = layout_.Sections[section];
  for (std::size_t k = 0; k < scanned.KeyLines.size(); ++k) {
    const TIniLine& line = layout_.KeyLine(scanned, k);
    if (line.Kind == TIniLineKind::Key && AsciiTextEqual(line.KeyName, kParentKey))
      return line.Number;
  }
  return scanned.Line;
}

void CapabilitiesChecker::Run() {
  std::unique_ptr<TMarvoy> caps;
  std::unique_ptr<TIniFile> own_ini;
  std::optional<std::string> load_error;
  try {
    // Building the engine raises exactly what a filter loading this path would raise, which is why
    // it is tried before any other read.
    caps = std::make_unique<TMarvoy>(path_);
    ini_ = &caps->CapabilitiesIni();
  } catch (const EFOpenError& error) {
    Add(0, TFindingSeverity::Error, "load-failed",
        std::string("the filter would refuse to load the file: ") + error.what());
    return;
  } catch (const std::exception& error) {
    if (const platform::PathKind kind = platform::KindOfPath(path_);
        kind == platform::PathKind::Missing || kind == platform::PathKind::Directory) {
      Add(0, TFindingSeverity::Error, "load-failed",
          std::string(kind == platform::PathKind::Missing ? "no file at this path"
                                                          : "a directory, not a file") +
              ": the filter would refuse to load it (" + error.what() + ")");
      return;
    }
    load_error = error.what();
  }

  try {
    // ini_ is still null only when the engine failed to build.
    if (ini_ == nullptr) {
      own_ini = std::make_unique<TIniFile>(path_);
      ini_ = own_ini.get();
    }
    layout_ = ScanIniLines(ReadFileText(path_));
  } catch (const std::exception& error) {
    Add(0, TFindingSeverity::Error, "load-failed",
        std::string("the filter would refuse to load the file: ") + error.what());
    return;
  }
  // The file is read twice, by TIniFile and by ReadFileText. If the section counts differ,
  // positions in layout_ and in ini_ would no longer name the same sections.
  if (layout_.Sections.size() != ini_->Sections().size()) {
    Add(0, TFindingSeverity::Error, "load-failed", "the file changed while it was being checked");
    return;
  }
  readable_ = ReadableSections(layout_);

  const std::vector<std::size_t> listed = ListedSections();
  if (load_error) {
    // With fewer than four listed sections, the engine's constructor fails while deleting the
    // second, third and last entries. For example, three listed sections is reported as
    // too-few-sections together with the engine's message.
    if (listed.size() < 4) {
      Add(0, TFindingSeverity::Error, "too-few-sections",
          "the file lists " + std::to_string(listed.size()) +
              " section(s); the filter needs at least four and refuses to load it (" + *load_error +
              ")");
    } else {
      Add(0, TFindingSeverity::Error, "load-failed",
          "the filter would refuse to load the file: " + *load_error);
    }
  }

  CheckIniLines(path_, layout_, findings_);
  for (std::size_t s = 0; s < layout_.Sections.size(); ++s) {
    if (readable_[s]) CheckRepeatedKeys(path_, layout_, s, TKeyReading::Properties, findings_);
  }
  CheckParents();
  // CheckLayout reads listed[1], listed[2] and listed.back(), so it needs at least four listed
  // sections, which a built engine guarantees.
  if (caps) {
    CheckLayout(listed);
    CheckShadowedPatterns(*caps, listed);
  }
}

void CapabilitiesChecker::CheckLayout(const std::vector<std::size_t>& listed) {
  const TIniScannedSection& second = layout_.Sections[listed[1]];
  if (second.SectionName != kDefaultProperties) {
    Add(second.Line, TFindingSeverity::Warning, "unusual-layout",
        "section " + Quoted(second.SectionName) +
            " is listed second and so is never tried as a pattern; the second section is "
            "usually \"DefaultProperties\"");
  } else {
    Add(second.Line, TFindingSeverity::Note, "never-tried",
        "section 'DefaultProperties' is listed second and so is never tried as a pattern");
  }
  const TIniScannedSection& third = layout_.Sections[listed[2]];
  if (third.SectionName.find_first_of("*?") != std::string::npos) {
    Add(third.Line, TFindingSeverity::Warning, "unusual-layout",
        "section " + Quoted(third.SectionName) +
            " is listed third and so is never tried as a pattern, although it holds a wildcard");
  } else {
    Add(third.Line, TFindingSeverity::Note, "never-tried",
        "section " + Quoted(third.SectionName) +
            " is listed third and so is never tried as a pattern");
  }
  const TIniScannedSection& last = layout_.Sections[listed.back()];
  if (last.SectionName != kFallbackSection) {
    Add(last.Line, TFindingSeverity::Warning, "unusual-layout",
        "section " + Quoted(last.SectionName) +
            " is listed last and so is never tried as a pattern; the last section is usually "
            "the fallback \"*\"");
  } else {
    Add(last.Line, TFindingSeverity::Note, "never-tried",
        "section '*' is listed last: it is the fallback and never tried as a pattern");
  }
  if (ini_->LookupSection(kFallbackSection) == nullptr) {
    Add(0, TFindingSeverity::Warning, "no-fallback",
        "no section \"*\": user agents that match no pattern get no properties");
  }
}

void CapabilitiesChecker::CheckParents() {
  const std::vector<TIniFileSection>& sections = ini_->Sections();
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // kNone means the section has no usable parent: none given, not found, or itself. A walk
  // therefore ends at such a section.
  std::vector<std::size_t> parent_of(sections.size(), kNone);
  for (std::size_t s = 0; s < sections.size(); ++s) {
    if (!readable_[s]) continue;
    const std::string_view name = sections[s].SectionName;
    const std::string parent = ini_->ReadValue(name, kParentKey, "");
    if (parent.empty()) continue;
    const TIniFileSection* target = ini_->LookupSection(parent);
    if (target == nullptr) {
      Add(ParentLine(s), TFindingSeverity::Warning, "missing-parent",
          "parent " + Quoted(parent) + " of section " + Quoted(name) + " names no section" +
              (IsCommentText(parent) ? " (a name beginning with ';' is never found)" : "") +
              "; the chain ends there");
      continue;
    }
    // The found section's position in sections. This relies on LookupSection returning a pointer
    // into the same vector.
    const auto t = static_cast<std::size_t>(target - sections.data());
    // A name that differs from the section's own only in letter case still lands here, and the
    // message then tells the two cases apart.
    if (t == s) {
      Add(ParentLine(s), TFindingSeverity::Warning, "self-parent",
          parent == name
              ? "section " + Quoted(name) + " names itself as parent; the chain ends here"
              : "section " + Quoted(name) + " names itself as parent, as " + Quoted(parent) +
                    " (other letter case); lookups read its lines twice, to no effect");
      continue;
    }
    parent_of[s] = t;
  }

  // Each section has at most one parent, so every cycle is found by walking
  // from each section until the walk meets a section seen before.
  enum : char { kUnseen, kOnWalk, kDone };
  // kOnWalk marks the sections on the current walk, and kDone marks those finished by an earlier
  // one. Because every section becomes kDone, each section is walked at most once over all starts.
  std::vector<char> state(sections.size(), kUnseen);
  for (std::size_t start = 0; start < sections.size(); ++start) {
    std::vector<std::size_t> walk;
    std::size_t s = start;
    while (s != kNone && state[s] == kUnseen) {
      state[s] = kOnWalk;
      walk.push_back(s);
      s = parent_of[s];
    }
    // Meeting a section already on this walk means the chain closed on itself. Meeting a kDone
    // section means the chain joined one already examined, so its cycle, if any, was already
    // reported. For example, with A->B->C->B the walk is [A,B,C] and s is B, so the cycle is
    // [B,C].
    if (s != kNone && state[s] == kOnWalk) {
      // The cycle is the walk from s on; name it from its first section in file order.
      std::vector<std::size_t> cycle(std::find(walk.begin(), walk.end(), s), walk.end());
      // Rotating to the lowest section position starts the cycle at its earliest section in the
      // file, so each cycle is named one way whatever start found it.
      const auto first = std::min_element(cycle.begin(), cycle.end());
      std::rotate(cycle.begin(), first, cycle.end());
      std::string names;
      for (const std::size_t member : cycle) names += Quoted(sections[member].SectionName) + " -> ";
      names += Quoted(sections[cycle.front()].SectionName);
      Add(ParentLine(cycle.front()), TFindingSeverity::Warning, "parent-cycle",
          "the parent chain runs into a cycle: " + names +
              "; lookups stop at the first name met twice");
    }
    for (const std::size_t member : walk) state[member] = kDone;
  }
}

void CapabilitiesChecker::CheckShadowedPatterns(const TMarvoy& caps,
                                                const std::vector<std::size_t>& listed) {
  // emplace keeps the first line of a repeated name.
  std::unordered_map<std::string, int> line_of;
  for (const std::size_t s : listed) {
    line_of.emplace(layout_.Sections[s].SectionName, layout_.Sections[s].Line);
  }
  // Catalogue order, so the Index and ShadowedBy fields of each entry are catalogue positions.
  const TStrings& catalogue = caps.Patterns();
  const TShadowedPatterns shadowed = FindShadowedPatterns(catalogue);
  // A name that also stands at a position that can win is no finding:
  // a repeated section name is listed, and tried, once per copy.
  std::unordered_set<std::string> reported;
  std::vector<bool> is_shadowed(static_cast<std::size_t>(catalogue.Count()), false);
  for (const TShadowedPattern& entry : shadowed.Entries) {
    is_shadowed[static_cast<std::size_t>(entry.Index)] = true;
  }
  // Seeding reported with every unshadowed name makes the loop below skip a shadowed name that has
  // a winning copy. The insert at that point also reports a name shadowed in several copies only
  // once.
  for (int i = 0; i < catalogue.Count(); ++i) {
    if (!is_shadowed[static_cast<std::size_t>(i)]) reported.insert(catalogue.LineAt(i));
  }
  for (const TShadowedPattern& entry : shadowed.Entries) {
    const std::string& name = catalogue.LineAt(entry.Index);
    const std::string& winner = catalogue.LineAt(entry.ShadowedBy);
    if (!reported.insert(name).second) continue;
    const std::string winner_at =
        Quoted(winner) + " (line " + std::to_string(line_of[winner]) + ")";
    Add(line_of[name], TFindingSeverity::Warning, "shadowed-pattern",
        "pattern " + Quoted(name) + " can never win a wildcard pass: " +
            (winner == kFallbackSection
                 ? "the pattern " + winner_at +
                       " comes before it in the catalogue and matches every user agent"
                 : "every user agent it matches, as written or with digits read as '?', is "
                   "taken first by " +
                       winner_at + ", which has the same length"));
  }
  // FindShadowedPatterns gave up on part of a large catalogue, so an absence of findings above
  // proves nothing for the rest.
  if (!shadowed.Complete) {
    Add(0, TFindingSeverity::Note, "shadowed-check-incomplete",
        "the catalogue is too large to look for every shadowed pattern; some were not examined");
  }
}

}  // namespace

// Findings are sorted after the run, so their order does not depend on the order in which the
// checks ran.
TFindings CheckCapabilities(const std::string& path) {
  TFindings findings;
  CapabilitiesChecker(path, findings).Run();
  SortFindings(findings);
  return findings;
}

}  // namespace marvoy
