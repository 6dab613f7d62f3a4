#include "database/pattern_prefilter.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <cstdio>
#include <cstdlib>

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
constexpr int kWindowCounterBits = 20;

std::uint32_t Window(const char* bytes) {
  std::uint32_t window;
  std::memcpy(&window, bytes, sizeof window);
  return window;
}

std::uint32_t WindowOf(const char* bytes, std::size_t width) {
  std::uint32_t window = 0;
  std::memcpy(&window, bytes, width);
  return window;
}

}  // namespace

// The four-byte windows of one user agent and where each occurs, built once
// per lookup: whether the text holds a window, and the first occurrence of
// a run at or after a position, without scanning the text again.
class TextWindows {
 public:
  explicit TextWindows(std::string_view text) : text_(text) {
    if (text.size() < 2) return;
    // One bit per window hash, sparse enough that most windows a user
    // agent lacks are refused with one load.
    std::size_t bits = 1024;
    while (bits < text.size() * 48 && bits < (std::size_t{1} << 18)) bits *= 2;
    bit_shift_ = 64;
    for (std::size_t b = bits; b > 1; b /= 2) --bit_shift_;
    bits_.assign(bits / 64, 0);
    auto set = [this](std::uint32_t window, std::size_t width) {
      const std::size_t bit = BitOf(window, width);
      bits_[bit >> 6] |= std::uint64_t{1} << (bit & 63);
    };
    const std::size_t size = text.size();
    for (std::size_t at = 0; at + 2 <= size; ++at) {
      if (at + 4 <= size) {
        const std::uint32_t window = Window(text.data() + at);
        set(window & 0xFFFFu, 2);
        set(window & 0xFFFFFFu, 3);
        set(window, 4);
      } else {
        const std::uint32_t window = WindowOf(text.data() + at, size - at);
        set(window & 0xFFFFu, 2);
        if (at + 3 <= size) set(window & 0xFFFFFFu, 3);
      }
    }
    // Where each four-byte window occurs, for finding runs in long texts;
    // a short text is searched directly.
    if (size < kIndexedLength) return;
    const std::size_t count = size - 3;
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

  // False when the text surely lacks the window of `width` bytes (2 to 4),
  // true when it probably holds it.
  bool MayContain(std::uint32_t window, std::size_t width) const {
    if (bits_.empty()) return false;
    const std::size_t bit = BitOf(window, width);
    return (bits_[bit >> 6] & (std::uint64_t{1} << (bit & 63))) != 0;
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
  static constexpr std::size_t kIndexedLength = 512;
  struct Slot {
    std::uint32_t window = 0;
    std::uint32_t first = kEnd;
  };
  static std::size_t HashOf(std::uint32_t window) {
    return static_cast<std::size_t>((std::uint64_t{window} * 0x9E3779B97F4A7C15ULL) >> 32);
  }
  std::size_t BitOf(std::uint32_t window, std::size_t width) const {
    return static_cast<std::size_t>(((std::uint64_t{window} | (std::uint64_t{width} << 32)) * 0xD6E8FEB86659FD93ULL) >> bit_shift_);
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
  std::vector<std::uint64_t> bits_;
  std::size_t mask_ = 0;
  int bit_shift_ = 64;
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
  // shared by hash), and from that how many hold each four-byte window.
  // A window's count is summed over the distinct runs that hold it, so
  // each distinct run is walked once, not once per entry.
  std::vector<std::uint32_t> run_count(std::size_t{1} << kRunCounterBits, 0);
  auto run_slot = [](std::string_view run) { return HashText(run) >> (64 - kRunCounterBits); };
  struct RunAt {
    std::uint32_t position;
    std::uint32_t offset;
    std::uint32_t length;
  };
  std::vector<RunAt> distinct_runs;
  for (const std::uint32_t position : indexed) {
    const std::string_view pattern = catalogue[position];
    ForEachRun(pattern, generalise_digits, [&](std::size_t offset, std::size_t length) {
      std::uint32_t& count = run_count[run_slot(pattern.substr(offset, length))];
      if (count++ == 0) {
        distinct_runs.push_back(RunAt{position, static_cast<std::uint32_t>(offset),
                                      static_cast<std::uint32_t>(length)});
      }
    });
  }
  std::vector<std::uint32_t> window_count(std::size_t{1} << kWindowCounterBits, 0);
  auto window_slot = [](const char* bytes, std::size_t length) {
    return AnchorHash(PackAnchor(bytes, length)) >> (64 - kWindowCounterBits);
  };
  for (const RunAt& run : distinct_runs) {
    const std::string_view text = catalogue[run.position].substr(run.offset, run.length);
    const std::uint32_t count = run_count[run_slot(text)];
    const std::size_t width = std::min<std::size_t>(text.size(), kAnchorBytes);
    // A run shorter than an anchor is probed at every byte of every user
    // agent, so it counts as much more common than its entries say.
    const std::uint32_t weight = width < static_cast<std::size_t>(kAnchorBytes) ? 64 : 1;
    for (std::size_t w = 0; w + width <= text.size(); ++w) {
      std::uint32_t& total = window_count[window_slot(text.data() + w, width)];
      total = static_cast<std::uint32_t>(std::min<std::uint64_t>(0xFFFFFFFFu, std::uint64_t{total} + std::uint64_t{count} * weight));
    }
  }
  distinct_runs = {};

  struct Filing {
    std::uint64_t anchor;
    std::uint64_t run_hash;
    std::uint32_t entry;
    std::uint32_t offset;
    std::uint32_t length;
    std::uint32_t anchor_offset;
    Posting posting;
  };
  std::vector<Filing> filings;
  filings.reserve(indexed.size());
  entries_.reserve(indexed.size());
  for (const std::uint32_t position : indexed) {
    const std::string_view pattern = catalogue[position];
    Entry entry{position, 0, 0, 0};
    Posting posting{0, 0, {0, 0, 0}};
    const std::size_t end = std::min(pattern.find('\0'), pattern.size());
    entry.least_text = Capped(static_cast<std::size_t>(
        std::count_if(pattern.begin(), pattern.begin() + static_cast<std::ptrdiff_t>(end),
                      [](char c) { return c != '*'; })));
    // Per run, its rarest window; the entry's key is the run with the
    // rarest window of all, filed under that window. The next rarest runs
    // give the windows checked besides.
    struct Choice {
      std::uint32_t count;
      std::uint32_t offset;
      std::uint32_t length;
      std::uint32_t window_offset;
    };
    Choice best[1 + kCheckedWindows];
    int kept = 0;
    ForEachRun(pattern, generalise_digits, [&](std::size_t offset, std::size_t length) {
      if (offset == 0) entry.head = Capped(length);
      // The trailing run is checked only where the pattern has no zero
      // byte, so that its end is the entry's end.
      if (offset + length == pattern.size()) entry.tail = Capped(length);
      const std::size_t width = std::min<std::size_t>(length, kAnchorBytes);
      Choice choice{0xFFFFFFFFu, static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(length), 0};
      for (std::size_t w = 0; w + width <= length; ++w) {
        const std::uint32_t count = window_count[window_slot(pattern.data() + offset + w, width)];
        if (count < choice.count) {
          choice.count = count;
          choice.window_offset = static_cast<std::uint32_t>(w);
        }
      }
      if (kept < 1 + kCheckedWindows) {
        best[kept++] = choice;
      } else {
        Choice* most = std::max_element(best, best + kept, [](const Choice& a, const Choice& b) { return a.count < b.count; });
        if (choice.count < most->count) *most = choice;
      }
    });
    for (int c = 1; c < kept; ++c) {  // a handful: insertion sort
      for (int d = c; d > 0 && best[d].count < best[d - 1].count; --d) std::swap(best[d], best[d - 1]);
    }
    int windows = 0;
    for (int c = 1; c < kept; ++c) {
      const std::size_t width = std::min<std::size_t>(best[c].length, kAnchorBytes);
      if (width < 2) continue;
      posting.windows[windows] = WindowOf(pattern.data() + best[c].offset + best[c].window_offset, width);
      posting.window_widths |= static_cast<std::uint32_t>((width - 1) << (2 * windows));
      ++windows;
    }
    const std::uint32_t entry_index = static_cast<std::uint32_t>(entries_.size());
    entries_.push_back(entry);
    posting.entry = entry_index;
    if (kept == 0) {
      unanchored_.push_back(posting);
      continue;
    }
    const Choice& key = best[0];
    const std::string_view run = pattern.substr(key.offset, key.length);
    const std::size_t anchor_length = std::min<std::size_t>(run.size(), kAnchorBytes);
    anchor_lengths_ |= 1u << anchor_length;
    filings.push_back(Filing{PackAnchor(run.data() + key.window_offset, anchor_length), HashText(run),
                             entry_index, key.offset, key.length, key.window_offset, posting});
  }
  run_count = {};
  window_count = {};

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
    key_entries_.push_back(f.posting);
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

template <typename Visit>
void PatternPrefilter::ForEachCandidate(std::string_view text, const TextWindows& windows,
                                        Visit&& visit) const {
  // The keys whose runs occur in the text.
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
  if (std::getenv("MARVOY_DEBUG")) {
    std::size_t total = 0;
    for (const std::uint32_t k : found) total += keys_[k].entries_end - keys_[k].entries_begin;
    std::fprintf(stderr, "pass%d found %zu keys, %zu entries\n", generalise_digits_ ? 2 : 1, found.size(), total);
  }

  // Their entries and the unanchored ones that hold their windows, tried
  // in catalogue order.
  std::vector<std::uint32_t> candidates;
  auto consider = [&](const Posting& posting) {
    for (int w = 0; w < kCheckedWindows; ++w) {
      const std::uint32_t code = (posting.window_widths >> (2 * w)) & 3u;
      if (code != 0 && !windows.MayContain(posting.windows[w], code + 1)) return;
    }
    candidates.push_back(posting.entry);
  };
  for (const Posting& posting : unanchored_) consider(posting);
  for (const std::uint32_t k : found) {
    for (std::uint32_t i = keys_[k].entries_begin; i < keys_[k].entries_end; ++i) consider(key_entries_[i]);
  }
  std::sort(candidates.begin(), candidates.end());
  for (const std::uint32_t e : candidates) {
    if (visit(entries_[e])) return;
  }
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
  std::string generalised;
  std::ptrdiff_t found = -1;
  std::size_t tried = 0;
  ForEachCandidate(text, windows, [&](const Entry& entry) {
    ++tried;
    if (!Matches(entry, user_agent, text, windows, generalised)) return false;
    found = entry.position;
    return true;
  });
  if (std::getenv("MARVOY_DEBUG")) std::fprintf(stderr, "  tried %zu\n", tried);
  return found;
}

std::size_t PatternPrefilter::CandidateCount(std::string_view user_agent) const {
  const std::string_view text = user_agent.substr(0, user_agent.find('\0'));
  const TextWindows windows(text);
  std::size_t count = 0;
  ForEachCandidate(text, windows, [&](const Entry&) {
    ++count;
    return false;
  });
  return count;
}

std::size_t PatternPrefilter::MemoryBytes() const {
  return entries_.capacity() * sizeof(Entry) + unanchored_.capacity() * sizeof(Posting) +
         keys_.capacity() * sizeof(Key) + key_entries_.capacity() * sizeof(Posting) +
         anchors_.capacity() * sizeof(AnchorSlot) + anchor_filter_.capacity() * sizeof(std::uint64_t);
}

}  // namespace marvoy
#include <cstdio>
namespace marvoy {
void PatternPrefilter::DebugStats() const {
  std::size_t max_keys = 0, anchors = 0, short_keys = 0, max_entries = 0; std::size_t total = 0;
  for (const AnchorSlot& a : anchors_) if (a.anchor) { ++anchors; max_keys = std::max<std::size_t>(max_keys, a.keys_end - a.keys_begin); }
  for (const Key& k : keys_) { if (k.text_length < 4) ++short_keys; max_entries = std::max<std::size_t>(max_entries, k.entries_end - k.entries_begin); total += k.entries_end - k.entries_begin; }
  std::printf("entries %zu unanchored %zu keys %zu anchors %zu max keys/anchor %zu short keys %zu max entries/key %zu\n", entries_.size(), unanchored_.size(), keys_.size(), anchors, max_keys, short_keys, max_entries);
  // top anchors
  std::vector<std::pair<std::size_t, std::string>> top;
  for (const AnchorSlot& a : anchors_) if (a.anchor) { const Key& k = keys_[a.keys_begin]; top.push_back({a.keys_end - a.keys_begin, std::string(KeyText(k))}); }
  std::sort(top.rbegin(), top.rend());
  for (int i = 0; i < 5 && i < (int)top.size(); ++i) std::printf("  %zu keys e.g. '%s'\n", top[i].first, top[i].second.c_str());
  std::vector<std::pair<std::size_t, std::string>> topk;
  for (const Key& k : keys_) topk.push_back({k.entries_end - k.entries_begin, std::string(KeyText(k))});
  std::sort(topk.rbegin(), topk.rend());
  for (int i = 0; i < 5 && i < (int)topk.size(); ++i) std::printf("  %zu entries key '%s'\n", topk[i].first, topk[i].second.c_str());
}
}
