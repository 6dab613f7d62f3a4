// The browser capabilities database.
//
// Built once from a capabilities file, an INI file whose section names are
// user-agent patterns ("*" any run, "?" one character) and whose sections
// may name a "parent" whose properties they inherit and override. Answers
// one question: which section describes a user agent, and what are that
// section's properties once its parent chain is merged.
//
// Thread safety: Lookup records the caller's property list inside the
// object while it runs, so lookups must not overlap; callers serialise them
// with a lock. FindSection and the accessors only read.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "foundation/ini_file.h"
#include "foundation/string_list.h"

namespace marvoy {

class TMarvoy {
 public:
  // Reads the capabilities file and builds the pattern catalogue: the listed
  // section names without the second, the third and the last one, ordered
  // longest first by SortByLength. Raises EFOpenError when the file exists
  // but cannot be opened, and EStringListError when fewer than four section
  // names are listed (a missing or empty file included).
  explicit TMarvoy(const std::string& capabilities_path);
  ~TMarvoy();
  TMarvoy(const TMarvoy&) = delete;
  TMarvoy& operator=(const TMarvoy&) = delete;

  // Finds the section of `user_agent` and merges its properties into
  // `properties`, root of the parent chain first; a nearer section's value
  // replaces a farther one's in place. Lines already in the list take part
  // in the merge. Does nothing for a null list. Returns the section name
  // that was resolved (empty for a null list).
  std::string Lookup(std::string_view user_agent, TStrings* properties);

  // The section that describes `user_agent`: an exact (case-ignoring) hit
  // on a catalogue entry unless that section's parent is exactly
  // "DefaultProperties"; else the first catalogue pattern that matches;
  // else the first pattern that matches once its digits read as "?";
  // else "*". Only patterns at most one character longer than the user
  // agent are tried. Cost: one scan of the catalogue per pass.
  std::string FindSection(std::string_view user_agent) const;

  // True when the pattern matches the text (see MatchWildcard).
  static bool MatchPattern(std::string_view pattern, std::string_view text);

  const TIniFile& CapabilitiesIni() const { return *capabilities_ini_; }
  const TStrings& Patterns() const { return *patterns_; }

 private:
  // Assigns the properties of `section` and its ancestors to the current
  // list, the farthest ancestor first. The chain ends at a missing or empty
  // parent, or at a parent already on the chain, so cycles end and a chain
  // of any length is walked without recursion.
  void CollectProperties(const std::string& section);
  // Assigns the non-comment lines of one section to the current list.
  void AssignSectionLines(const std::string& section);

  std::unique_ptr<TIniFile> capabilities_ini_;
  // The list of the lookup in progress; not owned.
  TStrings* current_list_ = nullptr;
  std::unique_ptr<TStringList> patterns_;
};

}  // namespace marvoy
