// The browser capabilities database.
//
// Built once from a capabilities file, an INI file whose section names are
// user-agent patterns ("*" any run, "?" one character) and whose sections
// may name a "parent" whose properties they inherit and override. Answers
// one question: which section describes a user agent, and what are that
// section's properties once its parent chain is merged.
//
// Engine: the answers are those of the literal algorithm (a case-ignoring
// scan for an exact hit, two walks over the catalogue in order, the parent
// chain merged root first), reached through indexes built once at
// construction: a hash index of the catalogue under the list's equality,
// one prefilter per wildcard pass (pattern_prefilter.h) and the merged
// properties prepared per section (prepared_properties.h). Memory: the
// file's bytes once, plus about 150 bytes per section and 32 per key line
// (under three times the file for a realistic capabilities file).
//
// Thread safety: Lookup records the caller's property list inside the
// object while it runs, so lookups must not overlap; callers serialise them
// with a lock. FindSection and the accessors only read, and may run on any
// number of threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/first_wins_index.h"
#include "foundation/ini_file.h"
#include "foundation/string_list.h"

namespace marvoy {

class PatternPrefilter;
class PreparedProperties;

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
  // agent are tried. Cost: a hash probe, then per pass a few probes per
  // byte of the user agent and the matcher on a handful of candidates.
  std::string FindSection(std::string_view user_agent) const;

  // True when the pattern matches the text (see MatchWildcard).
  static bool MatchPattern(std::string_view pattern, std::string_view text);

  const TIniFile& CapabilitiesIni() const { return *capabilities_ini_; }
  // The pattern catalogue as a list, in catalogue order. Built on the first
  // call (thread-safe): the engine itself keeps the catalogue as views into
  // the file, and a copy of every name as a line of its own would cost as
  // much memory as the file again.
  const TStrings& Patterns() const;
  // The catalogue in catalogue order, as views into the file's bytes.
  const std::vector<std::string_view>& Catalogue() const { return catalogue_; }

  // Bytes held by the parts of the engine, for benchmarks.
  struct MemoryUse {
    std::size_t ini = 0;
    std::size_t catalogue = 0;
    std::size_t prefilters = 0;
    std::size_t properties = 0;
  };
  MemoryUse Memory() const;
  // Candidates the two wildcard passes would hand to the matcher, for
  // benchmarks of the prefilter's selectivity.
  std::size_t CandidateCount(std::string_view user_agent) const;

 private:
  bool IsExactHit(std::string_view user_agent) const;
  // What FindSection finds, before it is named: a catalogue position, or
  // one of these two.
  static constexpr std::ptrdiff_t kUserAgentItself = -1;  // an exact hit
  static constexpr std::ptrdiff_t kFallback = -2;         // "*"
  std::ptrdiff_t FindEntry(std::string_view user_agent) const;
  std::string SectionNameOf(std::ptrdiff_t entry, std::string_view user_agent) const;

  std::unique_ptr<TIniFile> capabilities_ini_;
  // The list of the lookup in progress; not owned.
  TStrings* current_list_ = nullptr;
  std::vector<std::string_view> catalogue_;
  // Catalogue positions under the list's case-ignoring equality.
  FirstWinsIndex exact_index_;
  // Per catalogue entry, the lead it shares with others (CatalogueLeads).
  std::vector<std::uint32_t> leads_;
  // Per catalogue entry, the position of the first section of its name
  // (the one whose properties a lookup merges); -1 for the empty name.
  std::vector<std::int32_t> entry_sections_;
  std::unique_ptr<PatternPrefilter> plain_pass_;
  std::unique_ptr<PatternPrefilter> digit_pass_;
  std::unique_ptr<PreparedProperties> properties_;
  mutable std::once_flag patterns_built_;
  mutable std::unique_ptr<TStringList> patterns_;
};

}  // namespace marvoy
