#include "database/capabilities.h"

#include <algorithm>
#include <utility>

#include "database/agent_text.h"
#include "database/pattern_prefilter.h"
#include "database/prepared_properties.h"
#include "database/sort_by_length.h"
#include "database/wildcard_matcher.h"
#include "foundation/errors.h"
#include "foundation/text_hash.h"
#include "platform/freed_memory.h"
#include "platform/large_pages.h"
#include "platform/text_collation.h"

namespace marvoy {
namespace {

constexpr std::string_view kDefaultProperties = "DefaultProperties";
constexpr std::string_view kFallbackSection = "*";
constexpr std::uint32_t kNotAnEntry = 0xFFFFFFFFu;

// The hash of a text's collation key, the key built on the stack when it
// fits: the exact-hit index hashes every entry when it is built and every
// user agent looked up.
std::uint64_t CollationHash(std::string_view text) {
  char key[1024];
  const std::size_t size = platform::CollationKeyInto(text, key, sizeof key);
  if (size <= sizeof key) return HashText(std::string_view(key, size));
  return HashText(platform::CollationKey(text));
}

// Removes position `index` as TStrings::DeleteAt does, failing the same way.
template <typename T>
void DeleteAt(std::vector<T>& list, std::size_t index) {
  if (index >= list.size()) throw EStringListError::IndexOutOfBounds(static_cast<int>(index));
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
}

}  // namespace

TMarvoy::TMarvoy(const std::string& capabilities_path)
    : capabilities_ini_(std::make_unique<TIniFile>(capabilities_path)) {
  // Each entry's own section travels with it through the sort.
  const std::vector<TIniFileSection>& sections = capabilities_ini_->Sections();
  // Sized once, up front. The catalogue is read through other lists, entry
  // by entry in an order of their own, and lives as long as the database:
  // it is asked to lie in large pages before it is written.
  catalogue_.reserve(sections.size());
  platform::AdviseLargePages(catalogue_.data(), catalogue_.capacity() * sizeof(std::string_view));
  entry_sections_.reserve(sections.size());
  for (std::size_t s = 0; s < sections.size(); ++s) {
    if (IsCommentText(sections[s].SectionName)) continue;
    catalogue_.push_back(sections[s].SectionName);
    entry_sections_.push_back(static_cast<std::int32_t>(s));
  }
  // The second, third and last listed sections are never patterns, whatever
  // they are called: the usual layout puts DefaultProperties second and the
  // fallback "*" last. Too few sections fail here as the list would.
  DeleteAt(catalogue_, 1);
  DeleteAt(catalogue_, 1);
  DeleteAt(catalogue_, catalogue_.size() - 1);
  DeleteAt(entry_sections_, 1);
  DeleteAt(entry_sections_, 1);
  DeleteAt(entry_sections_, entry_sections_.size() - 1);
  // Sorting reads the middle entry first, which an empty catalogue lacks.
  if (catalogue_.empty()) throw EStringListError::IndexOutOfBounds(0);
  SortByLengthWith(
      0, static_cast<int>(catalogue_.size()) - 1,
      [this](int i) { return catalogue_[static_cast<std::size_t>(i)].size(); },
      [this](int i, int j) {
        std::swap(catalogue_[static_cast<std::size_t>(i)], catalogue_[static_cast<std::size_t>(j)]);
        std::swap(entry_sections_[static_cast<std::size_t>(i)], entry_sections_[static_cast<std::size_t>(j)]);
      });

  // The catalogue's positions in file order. Sorting scattered the entries'
  // names across the file; the parts below that may visit entries in any
  // order walk them in this one, reading the file front to back instead of
  // taking a cache miss per entry.
  FileOrder file_order(sections.size(), kNotAnEntry);
  for (std::size_t i = 0; i < entry_sections_.size(); ++i) {
    file_order[static_cast<std::size_t>(entry_sections_[i])] = static_cast<std::uint32_t>(i);
  }
  file_order.erase(std::remove(file_order.begin(), file_order.end(), kNotAnEntry), file_order.end());

  // A lookup merges the first section of the entry's name.
  for (const std::uint32_t position : file_order) {
    std::int32_t& section = entry_sections_[position];
    section = static_cast<std::int32_t>(capabilities_ini_->FirstNamesake(static_cast<std::size_t>(section)));
  }

  // Built after sorting: the index keeps the first entry in catalogue order.
  exact_index_.Reserve(catalogue_.size());
  InsertInFileOrder(
      exact_index_, catalogue_, file_order,
      [](std::string_view entry, std::uint64_t& hash) {
        hash = CollationHash(entry);
        return true;
      },
      [&](std::string_view entry, std::uint32_t position, std::uint64_t hash) {
        exact_index_.InsertLowest(hash, position,
                                  [&](std::uint32_t other) { return platform::LocaleTextEqual(catalogue_[other], entry); });
      });
  leads_ = CatalogueLeads(catalogue_, file_order);
  // Each part's working arrays are freed when it is built; handing their
  // pages back lets the next part's peak start from what is kept.
  plain_pass_ = std::make_unique<PatternPrefilter>(catalogue_, file_order, leads_, false);
  platform::ReturnFreedMemory();
  digit_pass_ = std::make_unique<PatternPrefilter>(catalogue_, file_order, leads_, true);
  file_order = {};
  platform::ReturnFreedMemory();
  properties_ = std::make_unique<PreparedProperties>(*capabilities_ini_);
  platform::ReturnFreedMemory();
}

TMarvoy::~TMarvoy() { current_list_ = nullptr; }

bool TMarvoy::MatchPattern(std::string_view pattern, std::string_view text) {
  return MatchWildcard(pattern, text);
}

bool TMarvoy::IsExactHit(std::string_view user_agent) const {
  return exact_index_.Find(CollationHash(user_agent),
                           [&](std::uint32_t position) {
                             return platform::LocaleTextEqual(catalogue_[position], user_agent);
                           }) != FirstWinsIndex::kNone;
}

std::ptrdiff_t TMarvoy::FindEntry(std::string_view user_agent) const {
  if (IsExactHit(user_agent)) {
    return properties_->ParentOf(user_agent) != kDefaultProperties ? kUserAgentItself : kFallback;
  }
  const AgentText text(user_agent);
  const std::ptrdiff_t plain = plain_pass_->FindFirst(text);
  // A "*" entry found first still lets the digit pass try.
  if (plain >= 0 && catalogue_[static_cast<std::size_t>(plain)] != kFallbackSection) return plain;
  const std::ptrdiff_t generalised = digit_pass_->FindFirst(text);
  return generalised >= 0 ? generalised : kFallback;
}

std::string TMarvoy::SectionNameOf(std::ptrdiff_t entry, std::string_view user_agent) const {
  if (entry >= 0) return std::string(catalogue_[static_cast<std::size_t>(entry)]);
  // The user agent, not the catalogue entry: they may differ in case.
  return std::string(entry == kUserAgentItself ? user_agent : kFallbackSection);
}

std::string TMarvoy::FindSection(std::string_view user_agent) const {
  return SectionNameOf(FindEntry(user_agent), user_agent);
}

std::string TMarvoy::Lookup(std::string_view user_agent, TStrings* properties) {
  if (properties == nullptr) return {};
  current_list_ = properties;
  const std::ptrdiff_t entry = FindEntry(user_agent);
  std::string section = SectionNameOf(entry, user_agent);
  if (entry >= 0) {
    properties_->Collect(section, entry_sections_[static_cast<std::size_t>(entry)], *current_list_);
  } else {
    properties_->Collect(section, *current_list_);
  }
  return section;
}

const TStrings& TMarvoy::Patterns() const {
  std::call_once(patterns_built_, [this] {
    auto patterns = std::make_unique<TStringList>();
    for (const std::string_view entry : catalogue_) patterns->Append(std::string(entry));
    patterns_ = std::move(patterns);
  });
  return *patterns_;
}

TMarvoy::MemoryUse TMarvoy::Memory() const {
  MemoryUse use;
  use.ini = capabilities_ini_->MemoryBytes();
  use.catalogue = catalogue_.capacity() * sizeof(std::string_view) + exact_index_.MemoryBytes() +
                  entry_sections_.capacity() * sizeof(std::int32_t);
  use.prefilters = leads_.capacity() * sizeof(std::uint32_t) + plain_pass_->MemoryBytes() +
                   digit_pass_->MemoryBytes();
  use.properties = properties_->MemoryBytes();
  return use;
}

std::size_t TMarvoy::CandidateCount(std::string_view user_agent) const {
  const AgentText text(user_agent);
  return plain_pass_->CandidateCount(text) + digit_pass_->CandidateCount(text);
}

}  // namespace marvoy
