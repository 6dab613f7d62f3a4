#include "database/pattern_prefilter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory_resource>
#include <new>
#include <string>
#include <type_traits>

#include "database/agent_text.h"
#include "database/wildcard_matcher.h"
#include "foundation/byte_words.h"
#include "foundation/first_wins_index.h"
#include "foundation/prefetch.h"
#include "foundation/pair_radix_sort.h"
#include "foundation/text_hash.h"

namespace marvoy {
namespace {

// Called per byte of every pattern while a pass is built: kept as lambdas
// (not functions passed by pointer) so that the scans inline.
constexpr auto IsDigit = [](char c) { return c >= '0' && c <= '9'; };
constexpr auto IsWildcard = [](char c) { return c == '*' || c == '?'; };
// Whether a pattern byte stands for any one byte: "?", and in the digit
// pass every digit.
bool MatchesAnyByte(char c, bool generalise_digits) { return c == '?' || (generalise_digits && IsDigit(c)); }

// An anchor: up to four bytes and their count, never 0.
std::uint64_t PackAnchor(const char* bytes, std::size_t length) {
  return LoadShortWord(bytes, length) | (std::uint64_t{length} << 56);
}

// One multiplication: its top bits place an anchor in the table and in the
// filter, and a lookup computes it at every byte of the user agent.
std::uint64_t AnchorHash(std::uint64_t anchor) { return anchor * 0x9E3779B97F4A7C15ULL; }

// Word-at-a-time byte tests: each answers with the high bit of every
// byte that passes, exactly (the sums below carry into no other byte).
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
constexpr std::uint64_t kOnes = 0x0101010101010101ULL;

// The bytes of a word that are not zero.
std::uint64_t NonZeroBytes(std::uint64_t word) { return (((word & kLow7) + kLow7) | word) & ~kLow7; }

// The ASCII digits of an eight-byte word.
std::uint64_t DigitBytes(std::uint64_t word) {
  const std::uint64_t low7 = word & kLow7;
  const std::uint64_t at_least_0 = low7 + kOnes * (0x80 - '0');
  const std::uint64_t above_9 = low7 + kOnes * (0x80 - '9' - 1);
  return at_least_0 & ~above_9 & ~word & ~kLow7;
}

// The word with its digits turned into "?", as the digit pass reads it.
std::uint64_t DigitsAsAny(std::uint64_t word) {
  const std::uint64_t digits = (DigitBytes(word) >> 7) * 0xFF;
  return (word & ~digits) | (kOnes * '?' & digits);
}

// The bytes of a word equal to `byte`.
std::uint64_t BytesEqualTo(std::uint64_t word, unsigned char byte) {
  return ~NonZeroBytes(word ^ (kOnes * byte)) & ~kLow7;
}

// Whether `segment` (no "*" in it) matches the `segment.size()` bytes at
// `text`, "?" (and in the digit pass a digit) matching any byte. Compared
// a word at a time: most words are equal, and where they differ, the
// differing bytes must all be such bytes of the segment.
bool SegmentFits(std::string_view segment, const char* text, bool generalise_digits) {
  auto word_fits = [generalise_digits](std::uint64_t pattern_word, std::uint64_t text_word) {
    const std::uint64_t differ = pattern_word ^ text_word;
    if (differ == 0) return true;
    const std::uint64_t differing = NonZeroBytes(differ);
    std::uint64_t any = BytesEqualTo(pattern_word, '?');
    if (generalise_digits) any |= DigitBytes(pattern_word);
    return (differing & ~any) == 0;
  };
  return EveryWordPair(segment.data(), text, segment.size(), word_fits);
}

// Whether two patterns read alike in a pass: the same bytes, any digit
// matching any digit in the digit pass. Compared a word at a time.
bool ReadAlike(std::string_view a, std::string_view b, bool generalise_digits) {
  if (a.size() != b.size()) return false;
  if (!generalise_digits) return a == b;
  return EveryWordPair(a.data(), b.data(), a.size(), [](std::uint64_t word_a, std::uint64_t word_b) {
    return DigitsAsAny(word_a) == DigitsAsAny(word_b);
  });
}

// The literal runs of a pattern as one pass reads it: maximal stretches
// without "*" and "?" (digits count as "?" in the digit pass), up to the
// first zero byte, which ends the pattern for the matcher. The ends are
// found a word at a time: a byte-by-byte loop took a mispredicted branch
// at every end of a run, and building a pass splits every entry twice.
template <typename Visit>
void ForEachRun(std::string_view pattern, bool generalise_digits, Visit&& visit) {
  const char* const bytes = pattern.data();
  std::size_t start = 0;
  for (std::size_t base = 0; base < pattern.size(); base += 8) {
    const std::size_t width = std::min<std::size_t>(8, pattern.size() - base);
    std::uint64_t word;
    if (width == 8) {
      std::memcpy(&word, bytes + base, 8);
    } else {
      word = LoadShortWord(bytes + base, width);
    }
    // The padding of a short last word reads as zero bytes, which end the
    // pattern where its end does.
    const std::uint64_t zeros = BytesEqualTo(word, 0);
    std::uint64_t breaks = BytesEqualTo(word, '*') | BytesEqualTo(word, '?');
    if (generalise_digits) breaks |= DigitBytes(word);
    if (zeros != 0) breaks &= zeros - 1;  // those before the first zero byte
    for (; breaks != 0; breaks &= breaks - 1) {
      const std::size_t at = base + static_cast<std::size_t>(std::countr_zero(breaks)) / 8;
      if (at > start) visit(start, at - start);
      start = at + 1;
    }
    if (zeros != 0) {
      const std::size_t end = base + static_cast<std::size_t>(std::countr_zero(zeros)) / 8;
      if (end > start) visit(start, end - start);
      return;
    }
  }
  if (pattern.size() > start) visit(start, pattern.size() - start);
}

// Puts the distinct catalogue positions of one stretch, [begin, begin +
// size), in order. Thousands of them (a long user agent made of the
// catalogue's runs hands over that many) go through a bitmap of the
// stretch, in time linear in it; a few are compared.
void SortStretch(std::pmr::vector<std::uint32_t>& positions, std::uint64_t begin, std::uint64_t size,
                 std::pmr::memory_resource& arena) {
  // Counted in 64 bits: a stretch may be wider than a 32-bit size.
  const std::uint64_t stretch_words = (size + 63) / 64;
  if (positions.size() < 64 || std::uint64_t{positions.size()} * 8 < stretch_words) {
    std::sort(positions.begin(), positions.end());
    return;
  }
  const auto words = static_cast<std::size_t>(stretch_words);  // at most 8 per position
  std::pmr::vector<std::uint64_t> bits(words, 0, &arena);
  for (const std::uint32_t position : positions) {
    const std::uint64_t offset = position - begin;
    bits[static_cast<std::size_t>(offset >> 6)] |= std::uint64_t{1} << (offset & 63);
  }
  positions.clear();
  for (std::size_t w = 0; w < words; ++w) {
    for (std::uint64_t word = bits[w]; word != 0; word &= word - 1) {
      positions.push_back(static_cast<std::uint32_t>(begin + w * 64 + static_cast<unsigned>(std::countr_zero(word))));
    }
  }
}

// Counter tables sized to the catalogue (a few counters per entry), so that
// a small file does not pay for a large one's tables while it is indexed.
int CounterBits(std::size_t entries, std::size_t per_entry, int most) {
  int bits = 12;
  while (bits < most && (std::size_t{1} << bits) < entries * per_entry) ++bits;
  return bits;
}

}  // namespace

PatternPrefilter::PatternPrefilter(const std::vector<std::string_view>& catalogue,
                                   const FileOrder& file_order, const std::vector<std::uint32_t>& leads,
                                   bool generalise_digits)
    : catalogue_(catalogue), leads_(leads), generalise_digits_(generalise_digits) {
  static_assert(kWindowHashBits == AgentText::kHashBits && kWindowsInUse + kCheckedWindows <= 64,
                "a posting keeps its windows' hashes as the user agent's bitmap reads them");

  // The entries this pass can try: those holding a wildcard, and of
  // entries that read alike (same bytes, digits aside in the digit pass)
  // only the first. Listed in file order, the order in which the steps
  // below read them.
  FileOrder indexed;
  {
    FirstWinsIndex first_reading;
    first_reading.Reserve(catalogue.size());
    InsertInFileOrder(
        first_reading, catalogue, file_order,
        [&](std::string_view pattern, std::uint64_t& hash) {
          if (std::none_of(pattern.begin(), pattern.end(), IsWildcard)) return false;
          hash = generalise_digits ? HashTransformedText(pattern, DigitsAsAny) : HashText(pattern);
          return true;
        },
        [&](std::string_view pattern, std::uint32_t position, std::uint64_t hash) {
          first_reading.InsertLowest(hash, position, [&](std::uint32_t other_position) {
            return ReadAlike(catalogue[other_position], pattern, generalise_digits);
          });
        });
    std::vector<bool> first(catalogue.size());
    first_reading.ForEachPosition([&](std::uint32_t position) { first[position] = true; });
    for (const std::uint32_t position : file_order) {
      if (first[position]) indexed.push_back(position);
    }
  }

  // How many indexed entries hold each run (approximately: counters are
  // shared by hash), and from that how many hold each four-byte window.
  // A window's count is summed over the distinct runs that hold it, so
  // each distinct run is walked once, not once per entry.
  const int run_bits = CounterBits(indexed.size(), 2, 19);
  const int window_bits = CounterBits(indexed.size(), 4, 20);
  std::vector<std::uint32_t> run_count(std::size_t{1} << run_bits, 0);
  auto run_slot_of = [run_bits](std::uint64_t run_hash) {
    return static_cast<std::size_t>(run_hash >> (64 - run_bits));
  };
  auto run_slot = [&](std::string_view run) { return run_slot_of(HashText(run)); };
  struct RunAt {
    std::uint32_t position;
    std::uint32_t offset;
    std::uint32_t length;
    std::uint32_t slot;  // its counter
  };
  std::vector<RunAt> distinct_runs;
  ForEachInFileOrder(catalogue, indexed, [&](std::string_view pattern, std::uint32_t position) {
    ForEachRun(pattern, generalise_digits, [&](std::size_t offset, std::size_t length) {
      const std::size_t slot = run_slot(pattern.substr(offset, length));
      if (run_count[slot]++ == 0) {
        distinct_runs.push_back(RunAt{position, static_cast<std::uint32_t>(offset),
                                      static_cast<std::uint32_t>(length), static_cast<std::uint32_t>(slot)});
      }
    });
  });
  std::vector<std::uint32_t> window_count(std::size_t{1} << window_bits, 0);
  auto window_slot = [window_bits](const char* bytes, std::size_t length) {
    return static_cast<std::size_t>(AnchorHash(PackAnchor(bytes, length)) >> (64 - window_bits));
  };
  // Per run (by its counter), where its rarest window starts and how rare
  // it is: worked out once per distinct run, not once per entry. One
  // record per counter, so that filing an entry takes one miss per run.
  struct RunChoice {
    std::uint32_t rarest_count = 0;
    std::uint16_t rarest_offset = 0;
    std::uint8_t most_common = 0;  // see below
  };
  std::vector<RunChoice> run_choices(run_count.size());
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranked;  // count, distinct run: the common ones
  for (const RunAt& run : distinct_runs) {
    const std::string_view text = catalogue[run.position].substr(run.offset, run.length);
    const std::uint32_t count = run_count[run.slot];
    if (text.size() >= kShortestCommonRun && count >= kLeastCommonCount) {
      ranked.emplace_back(count, static_cast<std::uint32_t>(&run - distinct_runs.data()));
    }
    const std::size_t width = std::min<std::size_t>(text.size(), kAnchorBytes);
    // A run shorter than an anchor is probed at every byte of every user
    // agent, so it counts as much more common than its entries say.
    const std::uint32_t weight = width < static_cast<std::size_t>(kAnchorBytes) ? 64 : 1;
    for (std::size_t w = 0; w + width <= text.size(); ++w) {
      std::uint32_t& total = window_count[window_slot(text.data() + w, width)];
      total = static_cast<std::uint32_t>(std::min<std::uint64_t>(0xFFFFFFFFu, std::uint64_t{total} + std::uint64_t{count} * weight));
    }
  }
  for (const RunAt& run : distinct_runs) {
    const std::string_view text = catalogue[run.position].substr(run.offset, run.length);
    const std::size_t slot = run.slot;
    const std::size_t width = std::min<std::size_t>(text.size(), kAnchorBytes);
    std::uint32_t least = 0xFFFFFFFFu;
    std::size_t at = 0;
    for (std::size_t w = 0; w + width <= text.size() && w < 0xFFFF; ++w) {
      const std::uint32_t count = window_count[window_slot(text.data() + w, width)];
      if (count < least) {
        least = count;
        at = w;
      }
    }
    run_choices[slot].rarest_count = least;
    run_choices[slot].rarest_offset = static_cast<std::uint16_t>(at);
  }
  // The runs that most entries hold, by their counters (counters shared
  // by several runs only change which runs are chosen: bits are set below
  // on the runs' bytes). Each of the kMostCommonRuns most common runs
  // carries the bits of the common runs it holds ("Mobile Safari/" and
  // " Safari/" that of "Safari/", which a user agent cannot lack and still
  // hold them), kept by its counter as its number plus one; an entry gets
  // the bits of those of its runs that are among them (a rarer run that
  // holds "Safari/" gives none).
  std::vector<std::string_view> most_common;  // most common first
  std::vector<std::uint32_t> most_common_bits;
  {
    const std::size_t kept = std::min(ranked.size(), kMostCommonRuns);
    // Most common first; among equal counts, the run seen first.
    auto more_common = [](const auto& a, const auto& b) {
      return a.first > b.first || (a.first == b.first && a.second < b.second);
    };
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(kept), ranked.end(), more_common);
    ranked.resize(kept);
    for (const auto& [count, r] : ranked) {
      const RunAt& run = distinct_runs[r];
      most_common.push_back(catalogue[run.position].substr(run.offset, run.length));
    }
    // inside[a * kept + b]: whether most common run a holds run b.
    std::vector<bool> inside(kept * kept);
    for (std::size_t a = 0; a < kept; ++a) {
      for (std::size_t b = 0; b < kept; ++b) {
        inside[a * kept + b] = most_common[a].find(most_common[b]) != std::string_view::npos;
      }
    }
    // The bits go greedily to the runs held by the most entries' most
    // common runs; runs inside or around one chosen would mostly say the
    // same and are passed over.
    std::vector<bool> passed_over(kept, false);
    std::vector<std::uint32_t> bit_of;  // most common run of each bit
    while (bit_of.size() < kCommonRuns) {
      std::uint64_t best_cover = 0;
      std::size_t best = kept;
      for (std::size_t c = 0; c < kept; ++c) {
        if (passed_over[c]) continue;
        std::uint64_t cover = 0;
        for (std::size_t a = 0; a < kept; ++a) cover += inside[a * kept + c] ? ranked[a].first : 0;
        if (cover > best_cover) {
          best_cover = cover;
          best = c;
        }
      }
      if (best == kept) break;
      bit_of.push_back(static_cast<std::uint32_t>(best));
      common_runs_.push_back(most_common[best]);
      for (std::size_t c = 0; c < kept; ++c) {
        if (inside[c * kept + best] || inside[best * kept + c]) passed_over[c] = true;
      }
    }
    for (std::size_t a = 0; a < kept; ++a) {
      std::uint32_t bits = 0;
      for (std::size_t bit = 0; bit < bit_of.size(); ++bit) {
        if (inside[a * kept + bit_of[bit]]) bits |= 1u << bit;
      }
      most_common_bits.push_back(bits);
      run_choices[run_slot(most_common[a])].most_common = static_cast<std::uint8_t>(a + 1);
    }
  }
  distinct_runs = {};
  window_count = {};

  // 40 bytes, as many as there are entries: the largest array while the
  // pass is built. An anchor is always four bytes here. The filings lie in
  // the block that then holds the keys' postings (see key_entries_).
  struct Filing {
    std::uint32_t anchor;    // its four bytes
    std::uint32_t run_hash;  // enough to keep a run's filings together
    std::uint32_t offset;    // the key's run in the entry
    std::uint32_t shape;     // the run's length and its anchor's offset, as Key::shape holds them
    Posting posting;         // names the entry
    std::uint32_t Length() const { return shape & kKeyLongest; }
  };
  static_assert(sizeof(Posting) <= sizeof(Filing) && alignof(Posting) <= alignof(Filing) &&
                    std::is_trivially_copyable_v<Filing> && std::is_trivially_copyable_v<Posting>,
                "a posting is written over the front of the filings already read");
  void* const block = std::malloc(std::max<std::size_t>(indexed.size(), 1) * sizeof(Filing));
  if (block == nullptr) throw std::bad_alloc();
  key_entries_.reset(static_cast<Posting*>(block));  // owned from here on, whatever it holds
  Filing* const filings = static_cast<Filing*>(block);
  std::size_t filing_count = 0;
  ForEachInFileOrder(catalogue, indexed, [&](std::string_view pattern, std::uint32_t position) {
    Posting posting{0, 0, 0, 0};
    const std::size_t end = std::min(pattern.find('\0'), pattern.size());
    const std::size_t least = static_cast<std::size_t>(
        std::count_if(pattern.begin(), pattern.begin() + static_cast<std::ptrdiff_t>(end),
                      [](char c) { return c != '*'; }));
    posting.ends |= static_cast<std::uint32_t>(std::min<std::size_t>(least, kLeastMost)) << kLeastShift;
    // The leading segment (up to the first "*") must lie at the start of
    // the user agent and the trailing one at its end; up to four of their
    // bytes are kept, "?" (and digits in the digit pass) left out by a mask.
    // The trailing segment is checked only where the pattern has no zero
    // byte, so that its end is the entry's end.
    // Up to four bytes at `from` as their window hash, placed at `shift`;
    // returns which of them are literal.
    auto place_bytes = [&](std::size_t from, std::size_t width, int shift) {
      std::uint32_t mask = 0;
      char bytes[4] = {0, 0, 0, 0};
      for (std::size_t i = 0; i < width; ++i) {
        if (MatchesAnyByte(pattern[from + i], generalise_digits)) continue;
        bytes[i] = pattern[from + i];
        mask |= 1u << i;
      }
      posting.places |= std::uint64_t{AgentText::WindowHash(WindowOf(bytes, width), width)} << shift;
      return mask;
    };
    const std::size_t first_star = std::min(pattern.find('*'), end);
    if (first_star > 0) {
      const std::size_t head_end = std::min<std::size_t>(first_star, kHeadMost);
      const std::size_t width = std::min<std::size_t>(head_end, 4);
      const std::uint32_t mask = place_bytes(head_end - width, width, 0);
      posting.ends |= static_cast<std::uint32_t>(head_end) << kHeadShift;
      posting.ends |= mask << kHeadMaskShift;
    }
    if (end == pattern.size() && pattern.back() != '*') {
      const std::size_t width = std::min<std::size_t>(pattern.size() - pattern.rfind('*') - 1, 4);
      const std::uint32_t mask = place_bytes(pattern.size() - width, width, kTailHashShift);
      posting.ends |= static_cast<std::uint32_t>(width) << kTailShift;
      posting.ends |= mask << kTailMaskShift;
    }
    // Per run, its rarest window; the entry's key is the run as long as an
    // anchor with the rarest window, filed under that window. The rarest
    // of the other runs give the windows checked besides: a short rare
    // run refuses the entry through its window, but only a key keeps the
    // entry from being read for every user agent.
    struct Choice {
      std::uint32_t count;
      std::uint32_t offset;
      std::uint32_t length;
      std::uint32_t window_offset;
    };
    Choice key{0xFFFFFFFFu, 0, 0, 0};
    bool has_key = false;
    Choice best[1 + kCheckedWindows];
    int kept = 0;
    std::uint32_t common_bits = 0;
    std::uint32_t key_hash = 0;  // the top half of the key's HashText
    ForEachRun(pattern, generalise_digits, [&](std::size_t offset, std::size_t length) {
      const std::uint64_t run_hash = HashText(pattern.substr(offset, length));
      const std::size_t width = std::min<std::size_t>(length, kAnchorBytes);
      const RunChoice& counted = run_choices[run_slot_of(run_hash)];
      if (const std::uint8_t common = counted.most_common;
          common != 0 && most_common[common - 1u] == pattern.substr(offset, length)) {
        common_bits |= most_common_bits[common - 1u];
      }
      // Runs sharing a counter share its choice; any window inside the run
      // is a sound anchor, the rarest only a faster one.
      std::size_t window_offset = counted.rarest_offset;
      if (window_offset + width > length || window_offset > kAnchorOffsetMost) window_offset = 0;
      Choice choice{counted.rarest_count, static_cast<std::uint32_t>(offset),
                    static_cast<std::uint32_t>(length), static_cast<std::uint32_t>(window_offset)};
      if (length >= static_cast<std::size_t>(kAnchorBytes) && length <= kKeyLongest &&
          (!has_key || choice.count < key.count)) {
        key = choice;
        key_hash = static_cast<std::uint32_t>(run_hash >> 32);
        has_key = true;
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
    for (int c = 0; c < kept && windows < kCheckedWindows; ++c) {
      if (has_key && best[c].offset == key.offset) continue;
      // User agents' bitmaps hold windows of two and four bytes; a run of
      // three is tested by its first two.
      std::size_t width = std::min<std::size_t>(best[c].length, kAnchorBytes);
      std::size_t window_offset = best[c].window_offset;
      if (width == 3) {
        width = 2;
        window_offset = 0;
      }
      if (width < 2) continue;
      const std::uint32_t window = WindowOf(pattern.data() + best[c].offset + window_offset, width);
      posting.windows |= std::uint64_t{AgentText::WindowHash(window, width)} << (kWindowHashBits * windows);
      posting.windows |= std::uint64_t{1} << (kWindowsInUse + windows);
      ++windows;
    }
    posting.windows |= std::uint64_t{common_bits} << kCommonInWindowsShift;
    posting.ends |= common_bits >> kCommonInWindows;
    posting.entry = position;
    // An entry without a run as long as an anchor is tried whenever its
    // windows fit: such entries are few, and one anchor width keeps the
    // scan to one probe per byte of the user agent.
    if (!has_key) {
      unanchored_.push_back(posting);
      return;
    }
    const std::string_view run = pattern.substr(key.offset, key.length);
    {
      // The key's segment: from the star before its run to the star after
      // it (or the pattern's ends, the first zero byte ending it).
      const std::size_t star_before = pattern.rfind('*', key.offset);
      const std::size_t segment_begin = star_before == std::string_view::npos ? 0 : star_before + 1;
      const std::size_t segment_end = std::min(pattern.find('*', key.offset + key.length), end);
      const std::size_t before = std::min<std::size_t>(key.offset - segment_begin, 4);
      const std::size_t after = std::min<std::size_t>(segment_end - (key.offset + key.length), 4);
      const bool use_after = after > before;
      const std::size_t width = use_after ? after : before;
      if (width > 0) {
        const std::uint32_t mask =
            place_bytes(use_after ? key.offset + key.length : key.offset - width, width, kContextHashShift);
        posting.places |= std::uint64_t{width} << kContextWidthShift;
        posting.places |= std::uint64_t{use_after} << kContextAfterShift;
        posting.places |= std::uint64_t{mask} << kContextMaskShift;
      }
    }
    new (filings + filing_count++) Filing{WindowOf(run.data() + key.window_offset, kAnchorBytes), key_hash,
                                          key.offset, key.length | key.window_offset << kAnchorOffsetShift, posting};
  });
  run_count = {};
  run_choices = {};

  auto run_of = [&](const Filing& f) {
    return catalogue[f.posting.entry].substr(f.offset, f.Length());
  };
  // Filings of one run lie together, in catalogue order: the postings of a
  // key then need no sort of their own. Texts are compared only while the
  // keys are formed, once per filing: runs that differ but share a hash
  // (practically never) just become keys of their own.
  std::sort(filings, filings + filing_count, [](const Filing& a, const Filing& b) {
    if (a.anchor != b.anchor) return a.anchor < b.anchor;
    if (a.run_hash != b.run_hash) return a.run_hash < b.run_hash;
    if (a.shape != b.shape) return a.shape < b.shape;  // the anchor's offset first, then the length
    return a.posting.entry < b.posting.entry;
  });

  // The sort scattered the filings' runs over the file: the two loops
  // below ask for each one's view, then its bytes, ahead.
  auto fetch_run_ahead = [&](std::size_t i) {
    constexpr std::size_t kViewsAhead = 16;
    constexpr std::size_t kRunsAhead = 8;
    if (i + kViewsAhead < filing_count) PrefetchRead(&catalogue[filings[i + kViewsAhead].posting.entry]);
    if (i + kRunsAhead < filing_count) PrefetchRead(run_of(filings[i + kRunsAhead]).data());
  };
  // Where each key's filings begin, found first so that the keys' arrays
  // are allocated once at their size, never grown by copying.
  std::vector<bool> starts_key(filing_count);
  std::size_t key_total = 0;
  {
    std::string_view key_run;
    for (std::size_t i = 0; i < filing_count; ++i) {
      fetch_run_ahead(i);
      const Filing& f = filings[i];
      const std::string_view run = run_of(f);
      const bool same_key = i > 0 && filings[i - 1].anchor == f.anchor && filings[i - 1].run_hash == f.run_hash &&
                            filings[i - 1].shape == f.shape && run == key_run;
      if (same_key) continue;
      starts_key[i] = true;
      key_run = run;
      ++key_total;
    }
  }
  std::size_t anchor_total = 0;
  keys_.reserve(key_total);
  key_entries_begin_.reserve(key_total + 1);
  key_common_runs_.reserve(key_total);
  std::vector<std::uint32_t> key_anchors;  // beside keys_, until the anchors are filed
  key_anchors.reserve(key_total);
  // Posting i goes over bytes of filings up to i, which are read by then
  // (24 bytes a posting, 40 a filing), so each filing is copied first.
  Posting* const postings = key_entries_.get();
  std::uint32_t previous_anchor = 0;
  for (std::size_t i = 0; i < filing_count; ++i) {
    fetch_run_ahead(i);
    const Filing f = filings[i];
    if (starts_key[i]) {
      if (i == 0 || previous_anchor != f.anchor) {
        ++anchor_total;
      } else {
        keys_.back().shape &= ~kLastOfAnchor;
      }
      const std::string_view run = run_of(f);
      keys_.push_back(Key{WindowOf(run.data(), 4), WindowOf(run.data() + run.size() - 4, 4), MiddleHash(run),
                          f.shape | kLastOfAnchor});
      key_entries_begin_.push_back(static_cast<std::uint32_t>(i));
      key_common_runs_.push_back(0xFFFF);  // narrowed by each posting below
      key_anchors.push_back(f.anchor);
    }
    key_common_runs_.back() &= static_cast<std::uint16_t>(CommonRunBits(f.posting));
    previous_anchor = f.anchor;
    new (postings + i) Posting(f.posting);
  }
  key_entries_begin_.push_back(static_cast<std::uint32_t>(filing_count));
  key_entry_count_ = filing_count;
  {
    // The block shrunk to the postings (in place, as a rule).
    Posting* const whole = key_entries_.release();
    void* const shrunk = std::realloc(whole, std::max<std::size_t>(filing_count, 1) * sizeof(Posting));
    key_entries_.reset(shrunk != nullptr ? static_cast<Posting*>(shrunk) : whole);
  }
  // Entries were filed in file order; the unanchored ones are read in
  // catalogue order, as the keys' postings are.
  std::sort(unanchored_.begin(), unanchored_.end(),
            [](const Posting& a, const Posting& b) { return a.entry < b.entry; });
  if (unanchored_.size() >= kGroupedUnanchoredFrom) {
    // The stable sort keeps each group in catalogue order.
    auto group_of = [](const Posting& posting) -> std::uint64_t {
      if (((posting.windows >> kWindowsInUse) & 1u) == 0) return 0;
      return 1 + (posting.windows & kWindowHashMask);
    };
    std::stable_sort(unanchored_.begin(), unanchored_.end(),
                     [&](const Posting& a, const Posting& b) { return group_of(a) < group_of(b); });
    while (windowless_end_ < unanchored_.size() && group_of(unanchored_[windowless_end_]) == 0) ++windowless_end_;
    for (std::size_t i = windowless_end_; i < unanchored_.size(); ++i) {
      const auto window_hash = static_cast<std::uint32_t>(group_of(unanchored_[i]) - 1);
      if (i == windowless_end_ || window_hash != window_groups_.back().window_hash) {
        window_groups_.push_back(WindowGroup{window_hash, static_cast<std::uint32_t>(i)});
      }
    }
    window_groups_.push_back(WindowGroup{0, static_cast<std::uint32_t>(unanchored_.size())});
  }

  // Where the entries of each length begin: the catalogue is ordered
  // longest first, so those that pass the length test are a suffix of it.
  std::size_t longest_tabled = 0;
  for (const std::string_view entry : catalogue) longest_tabled = std::max(longest_tabled, entry.size());
  longest_tabled = std::min<std::size_t>(longest_tabled, kLongestTabled);
  first_fitting_.assign(longest_tabled + 2, 0);
  for (std::size_t length = 0, position = catalogue.size(); length < first_fitting_.size(); ++length) {
    while (position > 0 && catalogue[position - 1].size() <= length) --position;
    first_fitting_[length] = static_cast<std::uint32_t>(position);
  }

  std::size_t capacity = 16;
  while (capacity < anchor_total * 2) capacity *= 2;
  anchors_.assign(capacity, AnchorSlot{});
  anchor_mask_ = capacity - 1;
  anchor_slot_shift_ = 64;
  for (std::size_t c = capacity; c > 1; c /= 2) --anchor_slot_shift_;
  std::size_t filter_bits = std::size_t{1} << 16;
  while (filter_bits < anchor_total * 16 && filter_bits < (std::size_t{1} << 22)) filter_bits *= 2;
  anchor_filter_.assign(filter_bits / 64, 0);
  anchor_filter_shift_ = 64;
  for (std::size_t b = filter_bits; b > 1; b /= 2) --anchor_filter_shift_;
  // Keys of one anchor lie together, as the filings did.
  for (std::size_t k = 0; k < keys_.size();) {
    const std::uint64_t anchor = PackAnchor(reinterpret_cast<const char*>(&key_anchors[k]), kAnchorBytes);
    std::size_t end = k + 1;
    while (end < keys_.size() && key_anchors[end] == key_anchors[k]) ++end;
    const std::uint64_t hash = AnchorHash(anchor);
    std::size_t slot = FirstAnchorSlot(hash);
    while (anchors_[slot].anchor != 0) slot = (slot + 1) & anchor_mask_;
    anchors_[slot] = AnchorSlot{key_anchors[k], static_cast<std::uint32_t>(k)};
    const auto bit = static_cast<std::size_t>(hash >> anchor_filter_shift_);
    anchor_filter_[bit >> 6] |= std::uint64_t{1} << (bit & 63);
    k = end;
  }
}

const PatternPrefilter::AnchorSlot* PatternPrefilter::FindAnchor(std::uint32_t anchor, std::uint64_t hash) const {
  for (std::size_t slot = FirstAnchorSlot(hash);; slot = (slot + 1) & anchor_mask_) {
    const AnchorSlot& at = anchors_[slot];
    if (at.anchor == anchor) return &at;
    if (at.anchor == 0) return nullptr;
  }
}

template <typename Visit>
void PatternPrefilter::ForEachCandidate(std::string_view text, const AgentText& windows,
                                        Visit&& visit) const {
  // Entries before this position are longer than the length test allows.
  const std::uint32_t first = FirstFitting(windows.UserAgent().size());
  // The keys whose runs occur in the text, each as a cursor over its
  // postings from the first entry short enough.
  struct Cursor {
    const Posting* at;
    const Posting* end;
    // Where the text holds the key's run (none for the entries without a key).
    const std::uint64_t* places;
    const std::uint64_t* places_end;
    std::uint32_t run_length;
    std::uint32_t common_runs;  // those every posting's entry holds
  };
  // The lookup's working lists live on the stack; only a long user agent
  // with many keys reaches the heap.
  alignas(std::max_align_t) std::byte arena_bytes[kArenaBytes];
  std::pmr::monotonic_buffer_resource arena(arena_bytes, sizeof arena_bytes);
  std::pmr::vector<Cursor> cursors(&arena);
  cursors.reserve(64);
  auto add_cursor = [&](const Posting* begin, const Posting* end, const std::uint64_t* places,
                        const std::uint64_t* places_end, std::uint32_t run_length, std::uint32_t common_runs) {
    // Galloping from the front: a long user agent passes the length test
    // everywhere, so its keys start at their first posting, and a binary
    // search over the whole list would take a cache miss per probe.
    // Postings before `low` are too long; the first that is not lies at or
    // before `high`.
    const std::ptrdiff_t count = end - begin;
    std::ptrdiff_t low = 0;
    std::ptrdiff_t high = 0;
    for (std::ptrdiff_t step = 1; high < count && begin[high].entry < first; step *= 2) {
      low = high + 1;
      high = std::min(high + step, count);
    }
    begin = std::lower_bound(begin + low, begin + high, first,
                             [](const Posting& posting, std::uint32_t position) { return posting.entry < position; });
    if (begin != end) cursors.push_back(Cursor{begin, end, places, places_end, run_length, common_runs});
  };
  if (window_groups_.empty()) {
    add_cursor(unanchored_.data(), unanchored_.data() + unanchored_.size(), nullptr, nullptr, 0, 0);
  } else {
    // The test each posting would fail on its first window, once per group.
    add_cursor(unanchored_.data(), unanchored_.data() + windowless_end_, nullptr, nullptr, 0, 0);
    for (std::size_t g = 0; g + 1 < window_groups_.size(); ++g) {
      if (windows.MayContainHash(window_groups_[g].window_hash, 1) == 0) continue;
      add_cursor(unanchored_.data() + window_groups_[g].begin, unanchored_.data() + window_groups_[g + 1].begin,
                 nullptr, nullptr, 0, 0);
    }
  }
  // Each key whose run the text holds, with where: key number above, place below.
  std::pmr::vector<std::uint64_t> found(&arena);
  found.reserve(64);
  // Most of the text's windows are no anchor: the filter refuses them here,
  // with one load, before any call.
  const std::uint64_t* const filter = anchor_filter_.data();
  const int filter_shift = anchor_filter_shift_;
  const char* const agent_bytes = text.data();
  const std::size_t windows_end = text.size() < kAnchorBytes ? 0 : text.size() - kAnchorBytes + 1;
  auto passes_filter = [&](std::uint64_t hash) {
    const auto bit = static_cast<std::size_t>(hash >> filter_shift);
    return ((filter[bit >> 6] >> (bit & 63)) & 1u) != 0;
  };
  auto anchor_at = [&](std::size_t at) { return PackAnchor(agent_bytes + at, kAnchorBytes); };
  auto find_anchor_at = [&](std::size_t at) {
    const std::uint64_t anchor = anchor_at(at);
    return FindAnchor(static_cast<std::uint32_t>(anchor), AnchorHash(anchor));
  };
  auto confirm_keys = [&](std::uint32_t keys_begin, std::size_t at) {
    for (std::uint32_t k = keys_begin;; ++k) {
      const Key& key = keys_[k];
      const std::size_t offset = key.AnchorOffset();
      const std::size_t length = key.Length();
      if (at >= offset && at - offset + length <= text.size()) {
        const std::size_t start = at - offset;
        if (WindowOf(text.data() + start, 4) == key.first_window &&
            WindowOf(text.data() + start + length - 4, 4) == key.last_window &&
            MiddleHash(text.substr(start, length)) == key.middle_hash) {
          found.push_back(std::uint64_t{k} << 32 | start);
        }
      }
      if ((key.shape & kLastOfAnchor) != 0) break;
    }
  };
  if (windows_end < kStagedScanFrom) {
    for (std::size_t at = 0; at < windows_end; ++at) {
      if (!passes_filter(AnchorHash(anchor_at(at)))) continue;
      if (const AnchorSlot* slot = find_anchor_at(at)) confirm_keys(slot->keys_begin, at);
    }
  } else {
    // Each window the filter passes takes a cache miss for its anchor's
    // slot and another for its keys, and a long user agent made of the
    // catalogue's bytes passes a thousand: the steps run one after the
    // other over all of them, each asking for the next one's memory ahead
    // of its use, so that the misses overlap instead of queueing.
    // Which windows pass is unpredictable: each is written, and kept by
    // counting it, without a branch.
    std::pmr::vector<std::uint32_t> passed(windows_end, &arena);
    std::size_t passed_count = 0;
    for (std::size_t at = 0; at < windows_end; ++at) {
      passed[passed_count] = static_cast<std::uint32_t>(at);
      passed_count += passes_filter(AnchorHash(anchor_at(at))) ? 1 : 0;
    }
    passed.resize(passed_count);
    // Each anchor the text holds: where its keys start above, its place below.
    std::pmr::vector<std::uint64_t> anchored(&arena);
    anchored.reserve(64);
    for (std::size_t i = 0; i < passed.size(); ++i) {
      if (i + kAnchorsAhead < passed.size()) {
        PrefetchRead(&anchors_[FirstAnchorSlot(AnchorHash(anchor_at(passed[i + kAnchorsAhead])))]);
      }
      if (const AnchorSlot* slot = find_anchor_at(passed[i])) {
        PrefetchRead(&keys_[slot->keys_begin]);
        anchored.push_back(std::uint64_t{slot->keys_begin} << 32 | passed[i]);
      }
    }
    for (const std::uint64_t keys_place : anchored) {
      confirm_keys(static_cast<std::uint32_t>(keys_place >> 32), static_cast<std::size_t>(keys_place & 0xFFFFFFFFu));
    }
  }
  // Grouped by key, places ascending. A long user agent finds hundreds of
  // keys; below about a hundred the comparison sort is as fast.
  if (found.size() < kRadixSortedKeys) {
    std::sort(found.begin(), found.end());
  } else {
    SortPairsByRadix(found, keys_.size(), text.size(), arena);
  }
  // Each key's postings start far from the others': all of them are asked
  // for before the first is read.
  for (const std::uint64_t key_place : found) {
    PrefetchRead(key_entries_.get() + key_entries_begin_[static_cast<std::size_t>(key_place >> 32)]);
  }
  for (std::size_t f = 0; f < found.size();) {
    const auto k = static_cast<std::uint32_t>(found[f] >> 32);
    std::size_t next = f + 1;
    while (next < found.size() && (found[next] >> 32) == k) ++next;
    add_cursor(key_entries_.get() + key_entries_begin_[k], key_entries_.get() + key_entries_begin_[k + 1],
               found.data() + f, found.data() + next, keys_[k].Length(), key_common_runs_[k]);
    f = next;
  }

  // The postings in stretches of catalogue positions, each stretch up to
  // twice the one before: the first match in catalogue order usually comes
  // early, and a stretch's candidates are tried in catalogue order before
  // any later posting is read. With few keys a stretch also ends where one
  // of them has had kTightPostings postings read: the first match of a
  // real user agent lies tens of thousands of positions in, where a
  // doubled stretch would read about as many postings past it as before.
  // Many keys (a long user agent made of the catalogue's runs) would make
  // such short stretches cost more than the postings they save.
  std::pmr::vector<std::uint32_t> candidates(&arena);
  candidates.reserve(256);
  // The common runs that the text lacks are sought where they pay: at once
  // when it holds many keys (a long user agent pieced together from the
  // catalogue's runs), else once it has had many candidates tried or many
  // postings read (keys of runs that thousands of patterns hold).
  std::size_t tried = 0;
  std::size_t postings_read = 0;
  bool common_runs_sought = false;
  std::uint32_t absent_common = 0;  // none known until sought
  auto seek_common_runs = [&] {
    absent_common = AbsentCommonRuns(windows);
    common_runs_sought = true;
    // Keys whose entries all hold a common run that the text lacks have no
    // candidate left: their postings are not read at all.
    if (absent_common != 0) {
      std::erase_if(cursors, [&](const Cursor& cursor) { return (cursor.common_runs & absent_common) != 0; });
    }
  };
  if (cursors.size() > kTightCursors) seek_common_runs();
  std::uint64_t stretch = kFirstStretch;
  for (std::uint64_t stretch_begin = first; !cursors.empty(); stretch = std::min(stretch * 2, kLongestStretch)) {
    if (!common_runs_sought && (tried >= kCandidatesBeforeCommonRuns || postings_read >= kPostingsBeforeCommonRuns)) {
      seek_common_runs();
    }
    std::uint64_t stretch_end = stretch_begin + stretch;
    if (cursors.size() <= kTightCursors) {
      for (const Cursor& cursor : cursors) {
        if (cursor.end - cursor.at >= kTightPostings) {
          stretch_end = std::min<std::uint64_t>(stretch_end, cursor.at[kTightPostings - 1].entry + std::uint64_t{1});
        }
      }
    }
    // The postings each key reads next, asked for all at once: a long
    // user agent has hundreds of keys, each with a few postings per stretch.
    if (cursors.size() > kTightCursors) {
      for (const Cursor& cursor : cursors) {
        PrefetchRead(cursor.at);
        if (cursor.end - cursor.at > 2) PrefetchRead(cursor.at + 2);
      }
    }
    for (std::size_t c = 0; c < cursors.size();) {
      Cursor& cursor = cursors[c];
      const Posting* posting = cursor.at;
      while (posting != cursor.end && posting->entry < stretch_end) {
        // Most postings fail a window, unpredictably: the windows are tested
        // without branches, a block at a time, the rarest first for every
        // posting and the other two only for those that hold it; the
        // survivors go on to the tests of their ends.
        constexpr std::ptrdiff_t kBlock = 64;
        const Posting* held[kBlock];
        std::size_t count = 0;
        auto held_window = [&](const Posting* tested, int w) {
          return windows.MayContainHash(
              static_cast<std::uint32_t>((tested->windows >> (kWindowHashBits * w)) & kWindowHashMask),
              static_cast<std::uint32_t>((tested->windows >> (kWindowsInUse + w)) & 1u));
        };
        const Posting* block_end = posting + std::min(kBlock, cursor.end - posting);
        for (; posting != block_end && posting->entry < stretch_end; ++posting) {
          held[count] = posting;
          count += held_window(posting, 0);
        }
        std::size_t kept = 0;
        for (std::size_t h = 0; h < count; ++h) {
          held[kept] = held[h];
          kept += held_window(held[h], 1) & held_window(held[h], 2);
        }
        count = kept;
        for (std::size_t h = 0; h < count; ++h) {
          if ((CommonRunBits(*held[h]) & absent_common) == 0 && FitsEnds(*held[h], text) &&
              FitsContext(*held[h], text, cursor.places, cursor.places_end, cursor.run_length)) {
            candidates.push_back(held[h]->entry);
          }
        }
      }
      postings_read += static_cast<std::size_t>(posting - cursor.at);
      cursor.at = posting;
      if (posting == cursor.end) {
        cursor = cursors.back();
        cursors.pop_back();
      } else {
        ++c;
      }
    }
    SortStretch(candidates, stretch_begin, stretch_end - stretch_begin, arena);
    stretch_begin = stretch_end;
    // Each candidate reads its catalogue view and then its bytes in the
    // file, both far apart; asking for them a few candidates ahead overlaps
    // those misses, which otherwise dominate user agents with thousands of
    // candidates. The stretch's first candidates are asked for before the
    // first is tried. (Asking further ahead was slower.)
    constexpr std::size_t kViewsAhead = 16;
    constexpr std::size_t kBytesAhead = 8;
    for (std::size_t i = 0; i < std::min(kViewsAhead, candidates.size()); ++i) {
      PrefetchRead(&catalogue_[candidates[i]]);
      PrefetchRead(&leads_[std::size_t{candidates[i]} * kLeadLevels]);
    }
    // An entry's first two cache lines (its second only where it reaches it).
    auto fetch_bytes = [this](std::uint32_t position) {
      const std::string_view entry = catalogue_[position];
      PrefetchRead(entry.data());
      if (entry.size() > 64) PrefetchRead(entry.data() + 64);
    };
    for (std::size_t i = 0; i < std::min(kBytesAhead, candidates.size()); ++i) fetch_bytes(candidates[i]);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      if (i + kViewsAhead < candidates.size()) {
        PrefetchRead(&catalogue_[candidates[i + kViewsAhead]]);
        PrefetchRead(&leads_[std::size_t{candidates[i + kViewsAhead]} * kLeadLevels]);
      }
      if (i + kBytesAhead < candidates.size()) fetch_bytes(candidates[i + kBytesAhead]);
      if (visit(Entry{candidates[i]})) return;
    }
    tried += candidates.size();
    candidates.clear();
  }
}

std::uint32_t PatternPrefilter::AbsentCommonRuns(const AgentText& windows) const {
  std::uint32_t absent = 0;
  for (std::size_t bit = 0; bit < common_runs_.size(); ++bit) {
    bool held = false;
    windows.ForEachPlace(common_runs_[bit], 0, [&](std::size_t) { return held = true; });
    if (!held) absent |= 1u << bit;
  }
  return absent;
}

std::uint32_t PatternPrefilter::FirstFitting(std::size_t user_agent_size) const {
  if (user_agent_size + 1 < first_fitting_.size()) return first_fitting_[user_agent_size + 1];
  // Longer than any tabled length: search the catalogue, longest first.
  const auto at = std::partition_point(catalogue_.begin(), catalogue_.end(), [&](std::string_view entry) {
    return entry.size() > user_agent_size + 1;
  });
  return static_cast<std::uint32_t>(at - catalogue_.begin());
}

namespace {

// Whether the text's `width` bytes at `from`, with the bytes that `mask`
// leaves out read as 0, have the window hash in the low bits of `hash`.
bool HoldsBytes(std::string_view text, std::size_t from, std::size_t width, std::uint32_t mask, std::uint64_t hash) {
  // Each of four mask bits keeps one byte.
  static constexpr std::uint32_t kByteMasks[16] = {
      0x00000000, 0x000000FF, 0x0000FF00, 0x0000FFFF, 0x00FF0000, 0x00FF00FF, 0x00FFFF00, 0x00FFFFFF,
      0xFF000000, 0xFF0000FF, 0xFF00FF00, 0xFF00FFFF, 0xFFFF0000, 0xFFFF00FF, 0xFFFFFF00, 0xFFFFFFFF};
  const std::uint32_t window = WindowOf(text.data() + from, width) & kByteMasks[mask];
  return AgentText::WindowHash(window, width) == (hash & ((std::uint64_t{1} << AgentText::kHashBits) - 1));
}

}  // namespace

bool PatternPrefilter::FitsEnds(const Posting& posting, std::string_view text) {
  const std::uint32_t bits = posting.ends;
  if ((bits >> kLeastShift) > text.size()) return false;
  const std::size_t head_end = (bits >> kHeadShift) & kHeadMost;
  if (head_end != 0) {
    const std::size_t width = std::min<std::size_t>(head_end, 4);
    if (head_end > text.size() || !HoldsBytes(text, head_end - width, width, (bits >> kHeadMaskShift) & 15u,
                                              posting.places)) {
      return false;
    }
  }
  const std::size_t tail = (bits >> kTailShift) & 7u;
  return tail == 0 || (tail <= text.size() && HoldsBytes(text, text.size() - tail, tail,
                                                         (bits >> kTailMaskShift) & 15u,
                                                         posting.places >> kTailHashShift));
}

bool PatternPrefilter::FitsContext(const Posting& posting, std::string_view text, const std::uint64_t* places,
                                   const std::uint64_t* places_end, std::uint32_t run_length) {
  const auto width = static_cast<std::size_t>((posting.places >> kContextWidthShift) & 7u);
  if (width == 0 || places == places_end || places_end - places > kContextPlaces) return true;
  const auto mask = static_cast<std::uint32_t>((posting.places >> kContextMaskShift) & 15u);
  const bool after = ((posting.places >> kContextAfterShift) & 1u) != 0;
  const std::uint64_t hash = posting.places >> kContextHashShift;
  for (const std::uint64_t* at = places; at != places_end; ++at) {
    const auto place = static_cast<std::uint32_t>(*at);
    if (after) {
      const std::size_t from = std::size_t{place} + run_length;
      if (from + width <= text.size() && HoldsBytes(text, from, width, mask, hash)) return true;
    } else if (place >= width && HoldsBytes(text, place - width, width, mask, hash)) {
      return true;
    }
  }
  return false;
}

PatternPrefilter::Placement PatternPrefilter::Matches(const Entry& entry, std::string_view user_agent,
                                                      std::string_view text, const AgentText& windows,
                                                      std::string& generalised) const {
  const std::string_view pattern = catalogue_[entry.position];
  // The length test counts whole strings, zero bytes included.
  if (pattern.size() > user_agent.size() + 1) return Placement::kFails;
  // The pattern as the matcher reads it: up to its first zero byte.
  const std::string_view read = pattern.substr(0, pattern.find('\0'));
  const Placement placement = PlaceSegments(read, text, windows);
  if (placement != Placement::kPlaced) return placement;
  // The greedy placement is itself the match: a star matches any run of
  // bytes and "?" (or a digit here) any byte, so segments placed in order
  // at their first places match whenever any placement does. The matcher
  // alone reads a trailing run of two or more stars as "?*", which the
  // placement does not know; only such patterns go on to it.
  if (read.size() < 2 || read[read.size() - 1] != '*' || read[read.size() - 2] != '*') return Placement::kPlaced;
  if (!generalise_digits_) return MatchWildcard(pattern, user_agent) ? Placement::kPlaced : Placement::kFails;
  generalised.assign(pattern);
  std::replace_if(generalised.begin(), generalised.end(), IsDigit, '?');
  return MatchWildcard(generalised, user_agent) ? Placement::kPlaced : Placement::kFails;
}

PatternPrefilter::Placement PatternPrefilter::PlaceSegments(std::string_view pattern, std::string_view text,
                                                            const AgentText& windows) const {
  // A copy: the bytes read below could alias the member, which would be
  // read again for every byte.
  const bool generalise_digits = generalise_digits_;
  auto is_any = [generalise_digits](char c) { return MatchesAnyByte(c, generalise_digits); };
  // Whether the segment (no "*" in it) fits the text at `at`.
  auto fits = [&](std::string_view segment, std::size_t at) {
    return at + segment.size() <= text.size() && SegmentFits(segment, text.data() + at, generalise_digits);
  };
  const std::size_t first_star = pattern.find('*');
  if (first_star == std::string_view::npos) {
    return pattern.size() == text.size() && fits(pattern, 0) ? Placement::kPlaced : Placement::kFails;
  }
  const std::size_t last_star = pattern.rfind('*');
  // The leading segment at the start, the trailing one at the end.
  const std::string_view head = pattern.substr(0, first_star);
  const std::string_view tail = pattern.substr(last_star + 1);
  if (!fits(head, 0)) return Placement::kLeadFails;
  if (head.size() + tail.size() > text.size() || !fits(tail, text.size() - tail.size())) return Placement::kFails;
  // Each segment between stars at its first place after the one before:
  // if the pattern matches, this greedy placement succeeds too.
  std::size_t from = head.size();
  const std::size_t limit = text.size() - tail.size();
  std::size_t begin = first_star + 1;
  int middle = 0;  // middle segments placed so far
  while (begin < last_star) {
    std::size_t stop = pattern.find('*', begin);
    const std::string_view segment = pattern.substr(begin, stop - begin);
    begin = stop + 1;
    if (segment.empty()) continue;  // an entry with such a segment has no lead past it
    // Search by the segment's first literal run; a segment of wildcards
    // alone fits wherever there is room.
    std::size_t run_offset = 0;
    while (run_offset < segment.size() && is_any(segment[run_offset])) ++run_offset;
    std::size_t run_end = run_offset;
    while (run_end < segment.size() && !is_any(segment[run_end])) ++run_end;
    const std::string_view run = segment.substr(run_offset, run_end - run_offset);
    std::size_t placed = std::string_view::npos;
    // Whether the segment fits nowhere after `from`, however short the
    // trailing segment: the first or second middle one then fails every
    // pattern of this lead.
    bool nowhere = !run.empty();
    if (run.empty()) {
      if (from + segment.size() <= limit) placed = from;
    } else {
      windows.ForEachPlace(run, from + run_offset, [&](std::size_t at) {
        const std::size_t start = at - run_offset;
        if (start + segment.size() > limit) {
          nowhere = false;
          return true;
        }
        // A segment that is one run was compared whole on finding it.
        if (run.size() != segment.size() && !fits(segment, start)) return false;
        placed = start;
        return true;
      });
    }
    if (placed == std::string_view::npos) {
      if (!nowhere || middle >= kLeadLevels) return Placement::kFails;
      return middle == 0 ? Placement::kLeadFails : Placement::kLongLeadFails;
    }
    ++middle;
    from = placed + segment.size();
  }
  return Placement::kPlaced;
}

std::ptrdiff_t PatternPrefilter::FindFirst(const AgentText& windows) const {
  const std::string_view user_agent = windows.UserAgent();
  const std::string_view text = windows.Text();
  std::string generalised;
  std::ptrdiff_t found = -1;
  // Leads already seen to fail, by a few bits of their names and levels: a
  // long user agent made of the catalogue's own runs can hand over
  // thousands of candidates that share a few hundred leads. The table is
  // cleared only when a first lead fails, which most lookups never see.
  constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
  std::uint64_t failed_leads[kFailedLeadSlots];
  bool any_failed = false;
  auto key_of = [](std::uint32_t lead, int level) { return std::uint64_t{lead} | std::uint64_t(level) << 32; };
  auto slot_of = [](std::uint64_t key) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> (64 - kFailedLeadBits));
  };
  ForEachCandidate(text, windows, [&](const Entry& entry) {
    const std::uint32_t* leads = &leads_[std::size_t{entry.position} * kLeadLevels];
    for (int level = 0; any_failed && level < kLeadLevels; ++level) {
      const std::uint64_t key = key_of(leads[level], level);
      if (leads[level] != kNoLead && failed_leads[slot_of(key)] == key) return false;
    }
    const Placement placement = Matches(entry, user_agent, text, windows, generalised);
    if (placement == Placement::kLeadFails || placement == Placement::kLongLeadFails) {
      const int level = placement == Placement::kLeadFails ? 0 : 1;
      if (leads[level] != kNoLead) {
        if (!any_failed) std::fill(std::begin(failed_leads), std::end(failed_leads), kEmpty);
        any_failed = true;
        const std::uint64_t key = key_of(leads[level], level);
        failed_leads[slot_of(key)] = key;
      }
    }
    if (placement != Placement::kPlaced) return false;
    found = entry.position;
    return true;
  });
  return found;
}

std::size_t PatternPrefilter::CandidateCount(const AgentText& windows) const {
  const std::string_view text = windows.Text();
  std::size_t count = 0;
  ForEachCandidate(text, windows, [&](const Entry&) {
    ++count;
    return false;
  });
  return count;
}

std::vector<std::uint32_t> CatalogueLeads(const std::vector<std::string_view>& catalogue, const FileOrder& file_order) {
  std::vector<std::uint32_t> leads(catalogue.size() * kLeadLevels, kNoLead);
  // Entries are read in file order; each lead's slot is noted, and once
  // every entry is in, a slot holds the lead's first catalogue position.
  // An entry's leads are found and hashed a few entries before they are
  // inserted, their slots asked for: the index is far larger than the
  // caches, and the misses then overlap.
  FirstWinsIndex named;
  named.Reserve(catalogue.size() * kLeadLevels);
  struct EntryLeads {
    int levels;  // how many leads it has
    std::size_t lengths[kLeadLevels];
    std::uint64_t hashes[kLeadLevels];
  };
  PrepareAhead<EntryLeads>(
      file_order.size(),
      [&](std::size_t k, EntryLeads& found) {
        FetchViewAhead(catalogue, file_order, k);
        found.levels = 0;
        const std::string_view pattern = catalogue[file_order[k]];
        // A zero byte ends the pattern for the matcher: stars after it open
        // no segment.
        const std::size_t end = std::min(pattern.find('\0'), pattern.size());
        std::size_t star = pattern.find('*');
        for (int level = 0; level < kLeadLevels && star < end; ++level) {
          const std::size_t next_star = pattern.find('*', star + 1);
          if (next_star >= end || next_star == star + 1) break;
          found.lengths[level] = next_star;
          found.hashes[level] = HashText(pattern.substr(0, next_star));
          named.Prefetch(found.hashes[level]);
          ++found.levels;
          star = next_star;
        }
      },
      [&](std::size_t k, const EntryLeads& found) {
        const std::uint32_t entry = file_order[k];
        const std::string_view pattern = catalogue[entry];
        for (int level = 0; level < found.levels; ++level) {
          // The text up to the star, which the entries of this lead all
          // have there: leads of other levels hold another number of stars.
          const std::string_view lead = pattern.substr(0, found.lengths[level]);
          auto same = [&](std::uint32_t other_position) {
            const std::string_view other = catalogue[other_position];
            return other.size() > lead.size() && other[lead.size()] == '*' && other.substr(0, lead.size()) == lead;
          };
          leads[std::size_t{entry} * kLeadLevels + static_cast<std::size_t>(level)] =
              static_cast<std::uint32_t>(named.InsertLowest(found.hashes[level], entry, same));
        }
      });
  for (std::uint32_t& lead : leads) {
    if (lead != kNoLead) lead = named.PositionAt(lead);
  }
  return leads;
}

std::size_t PatternPrefilter::MemoryBytes() const {
  return common_runs_.capacity() * sizeof(std::string_view) + unanchored_.capacity() * sizeof(Posting) +
         window_groups_.capacity() * sizeof(WindowGroup) +
         first_fitting_.capacity() * sizeof(std::uint32_t) +
         keys_.capacity() * sizeof(Key) + key_entries_begin_.capacity() * sizeof(std::uint32_t) +
         key_common_runs_.capacity() * sizeof(std::uint16_t) +
         key_entry_count_ * sizeof(Posting) +
         anchors_.capacity() * sizeof(AnchorSlot) + anchor_filter_.capacity() * sizeof(std::uint64_t);
}

}  // namespace marvoy
