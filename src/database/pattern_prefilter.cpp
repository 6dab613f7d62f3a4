#include "database/pattern_prefilter.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "database/wildcard_matcher.h"
#include "foundation/first_wins_index.h"
#include "foundation/text_hash.h"

namespace marvoy {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsWildcard(char c) { return c == '*' || c == '?'; }

std::uint16_t Capped(std::size_t value) {
  return static_cast<std::uint16_t>(std::min<std::size_t>(value, 0xFFFF));
}

// An anchor: up to four bytes and their count, never 0.
std::uint64_t PackAnchor(const char* bytes, std::size_t length) {
  std::uint64_t packed = 0;
  std::memcpy(&packed, bytes, length);
  return packed | (std::uint64_t{length} << 56);
}

std::uint64_t AnchorHash(std::uint64_t anchor) { return text_hash_detail::Mix(anchor); }

// The literal runs of a pattern as one pass reads it: maximal stretches
// without "*" and "?" (digits count as "?" in the digit pass), up to the
// first zero byte, which ends the pattern for the matcher.
template <typename Visit>
void ForEachRun(std::string_view pattern, bool generalise_digits, Visit&& visit) {
  std::size_t start = 0;
  std::size_t i = 0;
  auto is_wild = [&](char c) { return IsWildcard(c) || (generalise_digits && IsDigit(c)); };
  for (; i < pattern.size() && pattern[i] != '\0'; ++i) {
    if (is_wild(pattern[i])) {
      if (i > start) visit(start, i - start);
      start = i + 1;
    }
  }
  if (i > start) visit(start, i - start);
}

constexpr int kRunCounterBits = 21;
constexpr int kAnchorCounterBits = 16;

std::uint32_t Window(const char* bytes) {
  std::uint32_t window;
  std::memcpy(&window, bytes, sizeof window);
  return window;
}

}  // namespace

// The four-byte windows of one user agent and where each occurs, built once
// per lookup: whether the text holds a window, and the first occurrence of
// a run at or after a position, without scanning the text again.
class TextWindows {
 public:
  explicit TextWindows(std::string_view text) : text_(text) {
    if (text.size() < 4) return;
    const std::size_t count = text.size() - 3;
    std::size_t capacity = 16;
    while (capacity < count * 2) capacity *= 2;
    mask_ = capacity - 1;
    slots_.assign(capacity, Slot{});
    next_.assign(count, kEnd);
    for (std::size_t at = count; at-- > 0;) {
      const std::uint32_t window = Window(text.data() + at);
      Slot& slot = SlotOf(window);
      if (slot.first == kEnd) slot.window = window;
      next_[at] = slot.first;
      slot.first = static_cast<std::uint32_t>(at);
    }
  }

  bool Contains(std::uint32_t window) const {
    return !slots_.empty() && FindSlot(window).first != kEnd;
  }

  // The first position at or after `from` where `run` occurs, or npos.
  std::size_t Find(std::string_view run, std::size_t from) const {
    if (run.size() < 4 || slots_.empty()) return text_.find(run, from);
    for (std::uint32_t at = FindSlot(Window(run.data())).first; at != kEnd; at = next_[at]) {
      if (at >= from && text_.compare(at, run.size(), run) == 0) return at;
    }
    return std::string_view::npos;
  }

 private:
  static constexpr std::uint32_t kEnd = 0xFFFFFFFFu;
  struct Slot {
    std::uint32_t window = 0;
    std::uint32_t first = kEnd;
  };
  static std::size_t HashOf(std::uint32_t window) {
    return static_cast<std::size_t>((std::uint64_t{window} * 0x9E3779B97F4A7C15ULL) >> 32);
  }
  Slot& SlotOf(std::uint32_t window) {
    for (std::size_t i = HashOf(window) & mask_;; i = (i + 1) & mask_) {
      if (slots_[i].first == kEnd || slots_[i].window == window) return slots_[i];
    }
  }
  const Slot& FindSlot(std::uint32_t window) const {
    for (std::size_t i = HashOf(window) & mask_;; i = (i + 1) & mask_) {
      if (slots_[i].first == kEnd || slots_[i].window == window) return slots_[i];
    }
  }

  std::string_view text_;
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> next_;
  std::size_t mask_ = 0;
};

PatternPrefilter::PatternPrefilter(const std::vector<std::string_view>& catalogue,
                                   bool generalise_digits)
    : catalogue_(catalogue), generalise_digits_(generalise_digits) {
  auto reads_as = [&](char c) { return generalise_digits && IsDigit(c) ? '?' : c; };

  // The entries this pass can try: those holding a wildcard, and of
  // entries that read alike (same bytes, digits aside in the digit pass)
  // only the first.
  std::vector<std::uint32_t> indexed;
  {
    FirstWinsIndex first_reading;
    first_reading.Reserve(catalogue.size());
    std::string reading;
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
      const std::string_view pattern = catalogue[i];
      if (std::none_of(pattern.begin(), pattern.end(), IsWildcard)) continue;
      std::string_view hashed = pattern;
      if (generalise_digits && std::any_of(pattern.begin(), pattern.end(), IsDigit)) {
        reading.assign(pattern);
        std::replace_if(reading.begin(), reading.end(), IsDigit, '?');
        hashed = reading;
      }
      const bool first = first_reading.InsertFirst(
          HashText(hashed), static_cast<std::uint32_t>(i), [&](std::uint32_t earlier) {
            const std::string_view other = catalogue[earlier];
            if (other.size() != pattern.size()) return false;
            for (std::size_t k = 0; k < pattern.size(); ++k) {
              if (reads_as(other[k]) != reads_as(pattern[k])) return false;
            }
            return true;
          });
      if (first) indexed.push_back(static_cast<std::uint32_t>(i));
    }
  }

  // How many indexed entries hold each run (approximately: counters are
  // shared by hash), to pick the rarest run of each entry as its key.
  std::vector<std::uint16_t> run_count(std::size_t{1} << kRunCounterBits, 0);
  auto run_slot = [](std::string_view run) { return HashText(run) >> (64 - kRunCounterBits); };
  for (const std::uint32_t position : indexed) {
    const std::string_view pattern = catalogue[position];
    ForEachRun(pattern, generalise_digits, [&](std::size_t offset, std::size_t length) {
      std::uint16_t& count = run_count[run_slot(pattern.substr(offset, length))];
      if (count < 0xFFFF) ++count;
    });
  }

  struct Filing {
    std::uint64_t anchor;
    std::uint64_t run_hash;
    std::uint32_t entry;
    std::uint32_t offset;
    std::uint32_t length;
    std::uint32_t anchor_offset;
  };
  std::vector<Filing> filings;
  filings.reserve(indexed.size());
  std::vector<std::uint16_t> anchor_count(std::size_t{1} << kAnchorCounterBits, 0);
  entries_.reserve(indexed.size());
  for (const std::uint32_t position : indexed) {
    const std::string_view pattern = catalogue[position];
    Entry entry{position, 0, 0, 0, {0, 0, 0}};
    const std::size_t end = std::min(pattern.find('\0'), pattern.size());
    entry.least_text = Capped(static_cast<std::size_t>(
        std::count_if(pattern.begin(), pattern.begin() + static_cast<std::ptrdiff_t>(end),
                      [](char c) { return c != '*'; })));
    std::size_t best_offset = 0;
    std::size_t best_length = 0;
    std::uint64_t best_score = ~std::uint64_t{0};
    ForEachRun(pattern, generalise_digits, [&](std::size_t offset, std::size_t length) {
      if (offset == 0) entry.head = Capped(length);
      // The trailing run is checked only where the pattern has no zero
      // byte, so that its end is the entry's end.
      if (offset + length == pattern.size()) entry.tail = Capped(length);
      // Rarer first; a run shorter than an anchor is probed at every byte
      // of every user agent, so it counts as much more common.
      const std::uint64_t count = run_count[run_slot(pattern.substr(offset, length))];
      const std::uint64_t score =
          (count * (length < static_cast<std::size_t>(kAnchorBytes) ? 64 : 1)) * 65536 +
          (65535 - std::min<std::size_t>(length, 65535));
      if (score < best_score) {
        best_score = score;
        best_offset = offset;
        best_length = length;
      }
    });
    // The windows checked besides the key: the first four bytes of the
    // rarest other runs long enough to have one.
    {
      std::pair<std::uint64_t, std::size_t> rarest[kCheckedWindows];
      int kept = 0;
      ForEachRun(pattern, generalise_digits, [&](std::size_t offset, std::size_t length) {
        if (length < 4 || offset == best_offset) return;
        const std::uint64_t count = run_count[run_slot(pattern.substr(offset, length))];
        std::pair<std::uint64_t, std::size_t> candidate{count, offset};
        if (kept < kCheckedWindows) {
          rarest[kept++] = candidate;
        } else {
          auto* most = std::max_element(rarest, rarest + kept);
          if (candidate < *most) *most = candidate;
        }
      });
      for (int w = 0; w < kept; ++w) entry.windows[w] = Window(pattern.data() + rarest[w].second);
    }
    const std::uint32_t entry_index = static_cast<std::uint32_t>(entries_.size());
    entries_.push_back(entry);
    if (best_length == 0) {
      unanchored_.push_back(entry_index);
      continue;
    }
    // The key's anchor: the window of the run whose anchors are so far the
    // fewest, so that no anchor gathers many keys.
    const std::string_view run = pattern.substr(best_offset, best_length);
    std::size_t anchor_offset = 0;
    std::size_t anchor_length = std::min<std::size_t>(run.size(), kAnchorBytes);
    std::uint16_t* least = nullptr;
    for (std::size_t w = 0; w + anchor_length <= run.size(); ++w) {
      std::uint16_t& count = anchor_count[AnchorHash(PackAnchor(run.data() + w, anchor_length)) >>
                                          (64 - kAnchorCounterBits)];
      if (least == nullptr || count < *least) {
        least = &count;
        anchor_offset = w;
      }
    }
    if (*least < 0xFFFF) ++*least;
    anchor_lengths_ |= 1u << anchor_length;
    filings.push_back(Filing{PackAnchor(run.data() + anchor_offset, anchor_length), HashText(run),
                             entry_index, static_cast<std::uint32_t>(best_offset),
                             static_cast<std::uint32_t>(best_length),
                             static_cast<std::uint32_t>(anchor_offset)});
  }
  run_count = {};
  anchor_count = {};

  auto run_of = [&](const Filing& f) {
    return catalogue[entries_[f.entry].position].substr(f.offset, f.length);
  };
  std::sort(filings.begin(), filings.end(), [&](const Filing& a, const Filing& b) {
    if (a.anchor != b.anchor) return a.anchor < b.anchor;
    if (a.run_hash != b.run_hash) return a.run_hash < b.run_hash;
    if (a.anchor_offset != b.anchor_offset) return a.anchor_offset < b.anchor_offset;
    const int text_order = run_of(a).compare(run_of(b));
    if (text_order != 0) return text_order < 0;
    return a.entry < b.entry;
  });

  std::size_t anchor_total = 0;
  key_entries_.reserve(filings.size());
  for (std::size_t i = 0; i < filings.size(); ++i) {
    const Filing& f = filings[i];
    const bool same_key = i > 0 && filings[i - 1].anchor == f.anchor &&
                          filings[i - 1].run_hash == f.run_hash &&
                          filings[i - 1].anchor_offset == f.anchor_offset &&
                          run_of(filings[i - 1]) == run_of(f);
    if (!same_key) {
      if (i == 0 || filings[i - 1].anchor != f.anchor) ++anchor_total;
      keys_.push_back(Key{entries_[f.entry].position, f.offset, f.length, f.anchor_offset,
                          static_cast<std::uint32_t>(key_entries_.size()), 0});
    }
    key_entries_.push_back(f.entry);
    keys_.back().entries_end = static_cast<std::uint32_t>(key_entries_.size());
  }
  filings = {};

  std::size_t capacity = 16;
  while (capacity < anchor_total * 2) capacity *= 2;
  anchors_.assign(capacity, AnchorSlot{});
  anchor_mask_ = capacity - 1;
  anchor_filter_.assign(1024, 0);
  for (std::size_t k = 0; k < keys_.size();) {
    const Key& key = keys_[k];
    const std::uint64_t anchor = PackAnchor(
        catalogue[key.text_position].data() + key.text_offset + key.anchor_offset,
        std::min<std::size_t>(key.text_length, kAnchorBytes));
    std::size_t end = k + 1;
    while (end < keys_.size()) {
      const Key& next = keys_[end];
      if (PackAnchor(catalogue[next.text_position].data() + next.text_offset + next.anchor_offset,
                     std::min<std::size_t>(next.text_length, kAnchorBytes)) != anchor) {
        break;
      }
      ++end;
    }
    const std::uint64_t hash = AnchorHash(anchor);
    std::size_t slot = hash & anchor_mask_;
    while (anchors_[slot].anchor != 0) slot = (slot + 1) & anchor_mask_;
    anchors_[slot] = AnchorSlot{anchor, static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(end)};
    const std::uint64_t bit = hash >> 48;
    anchor_filter_[bit >> 6] |= std::uint64_t{1} << (bit & 63);
    k = end;
  }
}

const PatternPrefilter::AnchorSlot* PatternPrefilter::FindAnchor(std::uint64_t anchor) const {
  const std::uint64_t hash = AnchorHash(anchor);
  const std::uint64_t bit = hash >> 48;
  if ((anchor_filter_[bit >> 6] & (std::uint64_t{1} << (bit & 63))) == 0) return nullptr;
  for (std::size_t slot = hash & anchor_mask_;; slot = (slot + 1) & anchor_mask_) {
    const AnchorSlot& at = anchors_[slot];
    if (at.anchor == anchor) return &at;
    if (at.anchor == 0) return nullptr;
  }
}

void PatternPrefilter::GatherCandidates(std::string_view text, const TextWindows& windows,
                                        std::vector<std::uint32_t>& candidates) const {
  std::vector<std::uint32_t> found;
  for (std::size_t at = 0; at < text.size(); ++at) {
    for (std::size_t length = 1; length <= kAnchorBytes && at + length <= text.size(); ++length) {
      if ((anchor_lengths_ & (1u << length)) == 0) continue;
      const AnchorSlot* slot = FindAnchor(PackAnchor(text.data() + at, length));
      if (slot == nullptr) continue;
      for (std::uint32_t k = slot->keys_begin; k < slot->keys_end; ++k) {
        const Key& key = keys_[k];
        if (at < key.anchor_offset) continue;
        const std::size_t start = at - key.anchor_offset;
        if (start + key.text_length > text.size()) continue;
        if (text.compare(start, key.text_length, KeyText(key)) == 0) found.push_back(k);
      }
    }
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  candidates.assign(unanchored_.begin(), unanchored_.end());
  for (const std::uint32_t k : found) {
    for (std::uint32_t i = keys_[k].entries_begin; i < keys_[k].entries_end; ++i) {
      const Entry& entry = entries_[key_entries_[i]];
      bool held = true;
      for (const std::uint32_t window : entry.windows) {
        if (window != 0 && !windows.Contains(window)) {
          held = false;
          break;
        }
      }
      if (held) candidates.push_back(key_entries_[i]);
    }
  }
  std::sort(candidates.begin(), candidates.end());
}

bool PatternPrefilter::Matches(const Entry& entry, std::string_view user_agent,
                               std::string_view text, const TextWindows& windows,
                               std::string& generalised) const {
  const std::string_view pattern = catalogue_[entry.position];
  // The length test counts whole strings, zero bytes included.
  if (pattern.size() > user_agent.size() + 1) return false;
  if (entry.least_text > text.size()) return false;
  if (entry.head > text.size() || std::memcmp(pattern.data(), text.data(), entry.head) != 0) {
    return false;
  }
  if (entry.tail > text.size() ||
      std::memcmp(pattern.data() + pattern.size() - entry.tail,
                  text.data() + text.size() - entry.tail, entry.tail) != 0) {
    return false;
  }
  // Every run in order, each at its first place after the one before: a
  // match places them so, and this costs a few probes where the matcher
  // may walk the whole text for each star.
  std::size_t from = 0;
  bool in_order = true;
  ForEachRun(pattern, generalise_digits_, [&](std::size_t offset, std::size_t length) {
    if (!in_order) return;
    const std::size_t at = windows.Find(pattern.substr(offset, length), from);
    if (at == std::string_view::npos || (offset == 0 && at != 0)) {
      in_order = false;
      return;
    }
    from = at + length;
  });
  if (!in_order) return false;
  if (!generalise_digits_) return MatchWildcard(pattern, user_agent);
  generalised.assign(pattern);
  std::replace_if(generalised.begin(), generalised.end(), IsDigit, '?');
  return MatchWildcard(generalised, user_agent);
}

std::ptrdiff_t PatternPrefilter::FindFirst(std::string_view user_agent) const {
  // The matcher reads a text up to its first zero byte.
  const std::string_view text = user_agent.substr(0, user_agent.find('\0'));
  const TextWindows windows(text);
  std::vector<std::uint32_t> candidates;
  GatherCandidates(text, windows, candidates);
  std::string generalised;
  for (const std::uint32_t e : candidates) {
    if (Matches(entries_[e], user_agent, text, windows, generalised)) return entries_[e].position;
  }
  return -1;
}

std::size_t PatternPrefilter::CandidateCount(std::string_view user_agent) const {
  const std::string_view text = user_agent.substr(0, user_agent.find('\0'));
  const TextWindows windows(text);
  std::vector<std::uint32_t> candidates;
  GatherCandidates(text, windows, candidates);
  return candidates.size();
}

std::size_t PatternPrefilter::MemoryBytes() const {
  return entries_.capacity() * sizeof(Entry) + unanchored_.capacity() * sizeof(std::uint32_t) +
         keys_.capacity() * sizeof(Key) + key_entries_.capacity() * sizeof(std::uint32_t) +
         anchors_.capacity() * sizeof(AnchorSlot) + anchor_filter_.capacity() * sizeof(std::uint64_t);
}

}  // namespace marvoy
