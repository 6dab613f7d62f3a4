// Property resolution prepared once per section of a capabilities file.
//
// Merging a section's parent chain into a property list is a series of
// "set name to value" steps, root first. Names that the list's equality
// calls equal always land on the same line: the line of the first step with
// that name, holding the name and value of the last. So each section's
// merged list is fixed once the file is read: a sequence of slots, the
// parent's slots first, then the names that the section adds. This object
// records, for every section, which slot each of its own lines fills; a
// lookup then writes the chain's lines into their slots and appends the
// result, without searching the list line by line.
//
// What it stores: per section its parent's position and where its lines
// go (16 bytes), per key line 8 bytes; names and values stay in the INI
// reader. Chains that turn back on themselves or run deeper than
// kMaxPreparedDepth are merged step by step at lookup time instead, exactly
// as the literal algorithm does.
//
// Thread safety: built once; Collect only reads this object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "foundation/ini_file.h"
#include "foundation/string_list.h"

namespace marvoy {

class PreparedProperties {
 public:
  static constexpr int kMaxPreparedDepth = 64;

  // `ini` must outlive this object.
  explicit PreparedProperties(const TIniFile& ini);

  // The unquoted value of the key "parent" of the section named `name`
  // (ReadValue(name, "parent", "")), without copying it.
  std::string_view ParentOf(std::string_view name) const;

  // Merges the properties of the section named `name` and of its parent
  // chain into `target`, root first, each name set as SetValueOf sets it.
  // The chain ends at an empty parent, a parent that names no section, or a
  // parent already on the chain.
  void Collect(std::string_view name, TStrings& target) const;
  // The same for a caller that already knows the position in the reader's
  // Sections() of the first section named `name` (LookupSectionIndex;
  // negative when there is none), which saves hashing the name again.
  void Collect(std::string_view name, std::ptrdiff_t section, TStrings& target) const;

  std::size_t MemoryBytes() const;

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  struct SectionPlan {
    std::uint32_t parent_key = kNone;  // its first "parent" key line
    std::uint32_t base = kNone;        // the section that parent names
    std::uint32_t lines_begin = 0;     // its lines in lines_, up to the next section's
    std::uint32_t merged_size : 31;    // slots of its merged list
    std::uint32_t stepwise : 1;        // merged step by step at lookup time
    SectionPlan() : merged_size(0), stepwise(0) {}
  };
  // One of a section's own lines, its name not repeated later in the section.
  struct PlacedLine {
    std::uint32_t slot;
    // Position in the reader's key array (under 2^31: a reader with more
    // key lines would hold 48 GB of them), with kOnePiece.
    std::uint32_t key;
  };
  // The line's merged text is the file's, from the start of the line to
  // the end of its value.
  static constexpr std::uint32_t kOnePiece = 0x80000000u;

  const TIniFileKey& KeyAt(std::uint32_t key) const { return key_base_[key]; }
  // Where the lines of section `s` end in lines_: the sections' lines lie
  // there in section order.
  std::uint32_t LinesEnd(std::uint32_t s) const {
    return s + 1 < sections_.size() ? sections_[s + 1].lines_begin : static_cast<std::uint32_t>(lines_.size());
  }
  std::string_view ParentValue(const SectionPlan& plan) const;
  void CollectStepwise(std::string_view name, TStrings& target) const;

  const TIniFile& ini_;
  const TIniFileKey* key_base_ = nullptr;
  std::vector<SectionPlan> sections_;
  std::vector<PlacedLine> lines_;
};

// The name and value that merging takes from a key line: what the section
// listing writes for it, read back as a name=value pair. False for a line
// that merging skips, a comment (a listed line that starts with ";").
bool MergedPairOf(const TIniFileKey& key, std::string_view& name, std::string_view& value);

}  // namespace marvoy
