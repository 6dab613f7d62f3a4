#include "database/prepared_properties.h"

#include <algorithm>

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "foundation/text_hash.h"
#include "platform/text_collation.h"

namespace marvoy {
namespace {

constexpr std::string_view kParentKey = "parent";

// Whether `name` is already on the chain: a short chain is searched, a long
// one (only a file with a cycle of many sections makes one) is hashed.
class ChainNames {
 public:
  explicit ChainNames(std::string_view first) { names_.push_back(first); }
  bool Contains(std::string_view name) const {
    if (names_.size() <= kScanned) {
      for (std::string_view known : names_) {
        if (known == name) return true;
      }
      return false;
    }
    return hashed_.count(name) != 0;
  }
  void Add(std::string_view name) {
    names_.push_back(name);
    if (names_.size() == kScanned + 1) hashed_.insert(names_.begin(), names_.end());
    if (names_.size() > kScanned + 1) hashed_.insert(name);
  }
  const std::vector<std::string_view>& Names() const { return names_; }

 private:
  static constexpr std::size_t kScanned = 16;
  std::vector<std::string_view> names_;
  std::unordered_set<std::string_view> hashed_;
};

// Exact spellings of key names and their classes, in an open-addressing
// table that grows as spellings appear.
class SpellingClasses {
 public:
  const std::uint32_t* Find(std::uint64_t hash, std::string_view name) const {
    for (std::size_t i = static_cast<std::size_t>(hash) & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      const Slot& slot = slots_[i];
      if (!slot.used) return nullptr;
      if (slot.hash == hash && slot.name == name) return &slot.name_class;
    }
  }
  void Add(std::uint64_t hash, std::string_view name, std::uint32_t name_class) {
    if ((count_ + 1) * 4 > slots_.size() * 3) {
      std::vector<Slot> old(slots_.size() * 2);
      old.swap(slots_);
      for (const Slot& slot : old) {
        if (slot.used) Place(slot);
      }
    }
    Place(Slot{hash, name, name_class, true});
    ++count_;
  }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::string_view name;
    std::uint32_t name_class = 0;
    bool used = false;
  };
  void Place(const Slot& slot) {
    std::size_t i = static_cast<std::size_t>(slot.hash) & (slots_.size() - 1);
    while (slots_[i].used) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = slot;
  }
  std::vector<Slot> slots_ = std::vector<Slot>(64);
  std::size_t count_ = 0;
};

// Where a key line starts in the file: its name, or its value when it
// has no name.
const char* LineStart(const TIniFileKey& key) { return key.KeyName.empty() ? key.KeyValue.data() : key.KeyName.data(); }

}  // namespace

bool MergedPairOf(const TIniFileKey& key, std::string_view& name, std::string_view& value) {
  const std::string_view unquoted = Unquote(key.KeyValue);
  if (!key.KeyName.empty()) {
    // Listed as KeyName=value; a key name holds no "=", and one that starts
    // with ";" is a comment line.
    if (key.KeyName.front() == ';') return false;
    name = key.KeyName;
    value = unquoted;
    return true;
  }
  // Listed as the bare value, which the list then splits at its first "=".
  if (!unquoted.empty() && unquoted.front() == ';') return false;
  const std::size_t separator = unquoted.find('=');
  if (separator == std::string_view::npos) {
    name = {};
    value = unquoted;
  } else {
    name = unquoted.substr(0, separator);
    value = unquoted.substr(separator + 1);
  }
  return true;
}

PreparedProperties::PreparedProperties(const TIniFile& ini) : ini_(ini) {
  const std::vector<TIniFileSection>& sections = ini.Sections();
  const std::size_t count = sections.size();
  sections_.resize(count);
  if (count == 0) return;
  // Every section's key lines lie in one array, in file order, starting
  // with the first section's.
  key_base_ = sections.front().Keys.data();
  auto key_position = [&](const TIniFileKey& key) {
    return static_cast<std::uint32_t>(&key - key_base_);
  };

  // Names that the list's equality calls equal share a class. Exact
  // spellings repeat from section to section, so each is classified once;
  // a file has a few dozen of them and millions of key lines.
  SpellingClasses class_of_spelling;
  std::unordered_map<std::string, std::uint32_t> class_of_collation_key;
  auto class_of = [&](std::string_view name) {
    const std::uint64_t hash = HashText(name);
    if (const std::uint32_t* known = class_of_spelling.Find(hash, name)) return *known;
    const auto [entry, added] = class_of_collation_key.emplace(
        platform::CollationKey(name), static_cast<std::uint32_t>(class_of_collation_key.size()));
    class_of_spelling.Add(hash, name, entry->second);
    return entry->second;
  };

  // Each section's own lines, a name repeated within the section kept at
  // its first position with its last line. The slot field holds the name's
  // class until the slots are placed.
  std::vector<std::uint32_t> seen_in_section;  // per class: section + 1
  std::vector<std::uint32_t> line_of_class;    // per class: position in lines_
  std::size_t line_total = 0;
  for (const TIniFileSection& section : sections) line_total += section.Keys.size();
  lines_.reserve(line_total);
  for (std::size_t s = 0; s < count; ++s) {
    SectionPlan& plan = sections_[s];
    plan.lines_begin = static_cast<std::uint32_t>(lines_.size());
    const TIniFileKeyList& keys = sections[s].Keys;
    if (const TIniFileKey* parent = TIniFile::LookupKey(sections[s], kParentKey)) {
      plan.parent_key = key_position(*parent);
      const std::ptrdiff_t base = ini.LookupSectionIndex(ParentValue(plan));
      if (base >= 0) plan.base = static_cast<std::uint32_t>(base);
    }
    for (const TIniFileKey& key : keys) {
      std::string_view name;
      std::string_view value;
      if (!MergedPairOf(key, name, value)) continue;
      // Most lines are written "name=value" in the file, one piece from the
      // start of the line: Collect then copies that piece without reading
      // the line's name and value apart.
      const bool one_piece = name.data() != nullptr && name.data() == LineStart(key) &&
                             name.data() + name.size() + 1 == value.data() && name.data()[name.size()] == '=' &&
                             value.data() + value.size() == key.KeyValue.end();
      const std::uint32_t line_key = key_position(key) | (one_piece ? kOnePiece : 0u);
      const std::uint32_t name_class = class_of(name);
      if (name_class >= seen_in_section.size()) {
        seen_in_section.resize(name_class + 1, 0);
        line_of_class.resize(name_class + 1, 0);
      }
      if (seen_in_section[name_class] == s + 1) {
        lines_[line_of_class[name_class]].key = line_key;
      } else {
        seen_in_section[name_class] = static_cast<std::uint32_t>(s + 1);
        line_of_class[name_class] = static_cast<std::uint32_t>(lines_.size());
        lines_.push_back(PlacedLine{name_class, line_key});
      }
    }
  }
  std::vector<std::uint32_t> class_of_line(lines_.size());
  for (std::size_t i = 0; i < lines_.size(); ++i) class_of_line[i] = lines_[i].slot;
  const std::size_t class_count = class_of_collation_key.size();
  seen_in_section = {};
  line_of_class = {};
  class_of_spelling = {};
  class_of_collation_key = {};

  // Depth along the parent links. A section whose chain returns to a
  // section already on it, or runs too deep, is merged step by step.
  std::vector<std::int32_t> depth(count, 0);
  {
    std::vector<std::uint8_t> state(count, 0);  // 0 new, 1 on the walk, 2 done
    std::vector<std::uint32_t> walk;
    for (std::size_t start = 0; start < count; ++start) {
      if (state[start] == 2) continue;
      walk.clear();
      std::uint32_t at = static_cast<std::uint32_t>(start);
      while (at != kNone && state[at] == 0) {
        state[at] = 1;
        walk.push_back(at);
        at = sections_[at].base;
      }
      const bool cycle = at != kNone && state[at] == 1;
      std::int32_t below = at == kNone || cycle ? -1 : depth[at];
      bool stepwise = cycle || (at != kNone && sections_[at].stepwise);
      for (auto it = walk.rbegin(); it != walk.rend(); ++it) {
        depth[*it] = ++below;
        stepwise = stepwise || below >= kMaxPreparedDepth;
        sections_[*it].stepwise = stepwise;
        state[*it] = 2;
      }
    }
  }

  // Slots, parents before children: a root's lines take slots in order; a
  // child's line takes the slot its name has in the parent's merged list,
  // or the next new one.
  std::vector<std::uint32_t> order;
  {
    std::vector<std::uint32_t> at_depth(kMaxPreparedDepth + 1, 0);
    for (std::size_t s = 0; s < count; ++s) {
      if (!sections_[s].stepwise) ++at_depth[static_cast<std::size_t>(depth[s]) + 1];
    }
    for (std::size_t d = 1; d < at_depth.size(); ++d) at_depth[d] += at_depth[d - 1];
    order.resize(at_depth.back());
    for (std::size_t s = 0; s < count; ++s) {
      if (!sections_[s].stepwise) order[at_depth[static_cast<std::size_t>(depth[s])]++] = static_cast<std::uint32_t>(s);
    }
  }
  std::vector<std::uint32_t> slot_of_class(class_count, 0);  // slot + 1; 0: not in the base
  std::uint32_t loaded_base = kNone;
  auto mark_base = [&](std::uint32_t base, bool on) {
    for (std::uint32_t at = base; at != kNone; at = sections_[at].base) {
      for (std::uint32_t i = sections_[at].lines_begin, end = LinesEnd(at); i < end; ++i) {
        slot_of_class[class_of_line[i]] = on ? lines_[i].slot + 1 : 0;
      }
    }
  };
  for (const std::uint32_t s : order) {
    SectionPlan& plan = sections_[s];
    std::uint32_t size = 0;
    if (plan.base != kNone) {
      if (loaded_base != plan.base) {
        if (loaded_base != kNone) mark_base(loaded_base, false);
        mark_base(plan.base, true);
        loaded_base = plan.base;
      }
      size = sections_[plan.base].merged_size;
    }
    for (std::uint32_t i = plan.lines_begin, end = LinesEnd(s); i < end; ++i) {
      const std::uint32_t inherited = plan.base == kNone ? 0 : slot_of_class[class_of_line[i]];
      lines_[i].slot = inherited != 0 ? inherited - 1 : size++;
    }
    // Under 2^31: that many key lines would take 48 GB in the reader alone.
    plan.merged_size = size & 0x7FFFFFFFu;
  }
}

std::string_view PreparedProperties::ParentValue(const SectionPlan& plan) const {
  return plan.parent_key == kNone ? std::string_view() : Unquote(KeyAt(plan.parent_key).KeyValue);
}

std::string_view PreparedProperties::ParentOf(std::string_view name) const {
  const std::ptrdiff_t found = ini_.LookupSectionIndex(name);
  return found < 0 ? std::string_view() : ParentValue(sections_[static_cast<std::size_t>(found)]);
}

void PreparedProperties::Collect(std::string_view name, TStrings& target) const {
  Collect(name, ini_.LookupSectionIndex(name), target);
}

void PreparedProperties::Collect(std::string_view name, std::ptrdiff_t found, TStrings& target) const {
  if (found < 0) return;  // a missing section contributes nothing and has no parent
  const SectionPlan& plan = sections_[static_cast<std::size_t>(found)];
  if (plan.stepwise) {
    CollectStepwise(name, target);
    return;
  }
  std::uint32_t chain[kMaxPreparedDepth + 1];
  int length = 0;
  for (std::uint32_t at = static_cast<std::uint32_t>(found); at != kNone; at = sections_[at].base) {
    chain[length++] = at;
  }
  constexpr std::uint32_t kInline = 128;
  std::uint32_t inline_slots[kInline];
  std::vector<std::uint32_t> heap_slots;
  std::uint32_t* slots = inline_slots;
  if (plan.merged_size > kInline) {
    heap_slots.resize(plan.merged_size);
    slots = heap_slots.data();
  }
  for (int i = length - 1; i >= 0; --i) {
    for (std::uint32_t l = sections_[chain[i]].lines_begin, end = LinesEnd(chain[i]); l < end; ++l) {
      slots[lines_[l].slot] = lines_[l].key;
    }
  }
  // Every merged name is distinct under the list's equality, so on an empty
  // list setting each one appends it.
  const bool append = target.Count() == 0;
  if (append) target.ReserveLines(static_cast<int>(plan.merged_size));
  for (std::uint32_t slot = 0; slot < plan.merged_size; ++slot) {
    const TIniFileKey& key = KeyAt(slots[slot] & ~kOnePiece);
    if (append && (slots[slot] & kOnePiece) != 0) {
      const char* line_begin = LineStart(key);
      target.AppendCopy(std::string_view(line_begin, static_cast<std::size_t>(key.KeyValue.end() - line_begin)));
      continue;
    }
    std::string_view property;
    std::string_view value;
    MergedPairOf(key, property, value);
    if (append) {
      // Put together (blanks around "=", a quoted value), sized once and
      // copied into: three appends cost more than the bytes.
      std::string line(property.size() + 1 + value.size(), '=');
      std::copy(property.begin(), property.end(), line.begin());
      std::copy(value.begin(), value.end(), line.begin() + static_cast<std::ptrdiff_t>(property.size() + 1));
      target.Append(std::move(line));
    } else {
      target.SetValueOf(property, value);
    }
  }
}

void PreparedProperties::CollectStepwise(std::string_view name, TStrings& target) const {
  ChainNames chain(name);
  for (;;) {
    const std::string_view parent = ParentOf(chain.Names().back());
    if (parent.empty() || chain.Contains(parent)) break;
    chain.Add(parent);
  }
  const std::vector<std::string_view>& names = chain.Names();
  for (auto link = names.rbegin(); link != names.rend(); ++link) {
    const TIniFileSection* section = ini_.LookupSection(*link);
    if (section == nullptr) continue;
    for (const TIniFileKey& key : section->Keys) {
      std::string_view property;
      std::string_view value;
      if (MergedPairOf(key, property, value)) target.SetValueOf(property, value);
    }
  }
}

std::size_t PreparedProperties::MemoryBytes() const {
  return sections_.capacity() * sizeof(SectionPlan) + lines_.capacity() * sizeof(PlacedLine);
}

}  // namespace marvoy
