// One wildcard pass over the pattern catalogue, through an index that hands
// the matcher only the few entries that can match.
//
// A pattern matches a user agent only if each of its literal runs (the
// text between its "*" and "?") occurs in the user agent, in order, a
// leading run at its start and a trailing run at its end. Every indexed
// entry is filed under its rarest four-byte window across the catalogue
// (its anchor) and the run that holds it (its key), with windows of 2 to 4
// bytes of its next rarest runs. A lookup slides over the user agent once,
// looks each four-byte window up among the anchors, confirms the keys
// found there, and reads their entries (and those with no run long enough
// for an anchor) in catalogue order, from the first entry that passes the
// length test, in stretches of positions that double. Entries whose
// windows the user agent holds, whose leading and trailing segments end in
// the user agent's bytes at those places, and whose key's run has the
// bytes of its segment beside it where the user agent holds it (up to four
// bytes each, kept in the posting as hashes so that refusing reads no
// pattern) are candidates. A stretch's candidates, in catalogue order,
// must pass the length test and have their star-separated
// segments placed greedily (the first at the start, the last at the end,
// each middle one at its first place after the one before) before the
// matcher runs on them; the first that matches is the one the plain walk
// finds, and no later posting is read.
//
// The digit-generalised pass indexes each entry's copy with its digits read
// as "?"; entries whose copies are identical keep only the first, which is
// the only one of them that can ever be found first.
//
// Cost: construction linear in the catalogue's literal bytes, plus sorting
// the keys; a lookup probes one anchor per byte of the user agent, a few
// window bits per posting it reads (up to about twice the stretch before
// the match), and places segments and runs the matcher only for
// candidates that pass those. About 40 bytes per entry. Thread safety:
// FindFirst only reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "foundation/first_wins_index.h"
#include "foundation/prefetch.h"
#include "foundation/text_hash.h"

namespace marvoy {

class AgentText;

constexpr std::uint32_t kNoLead = 0xFFFFFFFFu;
constexpr int kLeadLevels = 2;

// The catalogue's positions in file order (the order in which the entries'
// names lie in memory). Walking the entries in this order reads the file
// front to back instead of taking a cache miss per entry. Any order gives
// the same answers (where runs share a counter, the order may change which
// windows are chosen, and so only how much the prefilter refuses).
using FileOrder = std::vector<std::uint32_t>;

// Asks for the catalogue view of the entry `kViewsAhead` places after
// `k` in `order`: the positions are scattered over the catalogue.
inline void FetchViewAhead(const std::vector<std::string_view>& catalogue, const FileOrder& order, std::size_t k) {
  constexpr std::size_t kViewsAhead = 16;
  if (k + kViewsAhead < order.size()) PrefetchRead(&catalogue[order[k + kViewsAhead]]);
}

// Calls visit(name, position) for each entry of `order`, the views
// fetched ahead.
template <typename Visit>
void ForEachInFileOrder(const std::vector<std::string_view>& catalogue, const FileOrder& order, Visit&& visit) {
  for (std::size_t k = 0; k < order.size(); ++k) {
    FetchViewAhead(catalogue, order, k);
    visit(catalogue[order[k]], order[k]);
  }
}

// InsertAhead over the entries of `order`: `hash_of(name, hash)` gives an
// entry's hash (false for one that is not inserted) and `insert(name,
// position, hash)` inserts it, the views too fetched ahead.
template <typename HashOf, typename Insert>
void InsertInFileOrder(const FirstWinsIndex& index, const std::vector<std::string_view>& catalogue,
                       const FileOrder& order, HashOf&& hash_of, Insert&& insert) {
  InsertAhead(
      index, order.size(),
      [&](std::size_t k, std::uint64_t& hash) {
        FetchViewAhead(catalogue, order, k);
        return hash_of(catalogue[order[k]], hash);
      },
      [&](std::size_t k, std::uint64_t hash) { insert(catalogue[order[k]], order[k], hash); });
}

// Each catalogue entry's leads: at level 1 its text up to its second "*"
// (the leading segment and the first middle one), at level 2 up to its
// third, where each of those stars opens a middle segment that is not
// empty. A lead is named by the catalogue position of the first entry that
// has it; kNoLead where there is none. Entry i's lead of level L is at
// [i * kLeadLevels + L - 1]. When a user agent holds a lead's last middle
// segment nowhere after the greedy places of those before it, no entry of
// that lead can match, in either pass, so a lookup refuses them after the
// first.
std::vector<std::uint32_t> CatalogueLeads(const std::vector<std::string_view>& catalogue, const FileOrder& file_order);

class PatternPrefilter {
 public:
  // `catalogue` holds the entries in catalogue order and `leads` their
  // leads (CatalogueLeads); the views and those two vectors must outlive
  // the prefilter. `file_order` lists every entry once (used while the
  // pass is built). With `generalise_digits` the pass reads every ASCII
  // digit of an entry as "?".
  PatternPrefilter(const std::vector<std::string_view>& catalogue, const FileOrder& file_order,
                   const std::vector<std::uint32_t>& leads, bool generalise_digits);

  // The catalogue position of the first entry that holds a "*" or "?",
  // passes the length test (at most one byte longer than `user_agent`) and
  // matches it
  // (generalised in the digit pass); -1 when there is none.
  std::ptrdiff_t FindFirst(const AgentText& user_agent) const;

  // How many entries FindFirst would hand to its final tests for
  // `user_agent`, for benchmarks and tests of the filter's selectivity.
  std::size_t CandidateCount(const AgentText& user_agent) const;

  std::size_t MemoryBytes() const;

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  static constexpr int kAnchorBytes = 4;

  static constexpr int kCheckedWindows = 3;
  // Failed leads remembered during one lookup.
  static constexpr int kFailedLeadBits = 8;
  static constexpr std::size_t kFailedLeadSlots = std::size_t{1} << kFailedLeadBits;
  // The first stretch of catalogue positions read before trying candidates.
  static constexpr std::uint64_t kFirstStretch = 512;
  // Past every catalogue position (32 bits): stretches stop doubling there.
  static constexpr std::uint64_t kLongestStretch = std::uint64_t{1} << 32;
  // Up to this many keys, a stretch ends after kTightPostings postings of one of them.
  static constexpr std::size_t kTightCursors = 16;
  static constexpr std::ptrdiff_t kTightPostings = 16;
  // Texts with this many windows or more look their anchors up in steps,
  // asking for each anchor's slot this many passed windows ahead. (Real
  // user agents, of 100 to 300 bytes, were 8 % slower in steps: few of
  // their windows pass the filter; 16 ahead was no faster than 8.)
  static constexpr std::size_t kStagedScanFrom = 512;
  static constexpr std::size_t kAnchorsAhead = 8;
  // From this many unanchored entries, they are grouped by window.
  static constexpr std::size_t kGroupedUnanchoredFrom = 1024;
  // From this many keys found, they are grouped by a radix sort.
  static constexpr std::size_t kRadixSortedKeys = 128;
  // Stack bytes for a lookup's lists of keys and candidates.
  static constexpr std::size_t kArenaBytes = 6144;
  // Lengths up to this have their first fitting position in a table.
  static constexpr std::size_t kLongestTabled = 8192;
  struct Entry {
    std::uint32_t position;  // in the catalogue
  };
  // An entry filed under a key, with the windows of its other runs that a
  // user agent must hold and the tests of its ends and length: kept beside
  // the entry's number so that refusing most of a key's entries reads one
  // array in order, never the catalogue (a cache miss per entry).
  struct Posting {
    std::uint32_t entry;  // its catalogue position
    // Bits 0-5: common runs (see kCommonInEnds). Bits 6-13: where the
    // leading segment's last (up to) four bytes end, capped, 0 when there
    // is no leading segment; bits 14-17: which of
    // those bytes are literal. Bits 18-20: the width of the trailing
    // segment's last bytes, 0 when it is not checked; bits 21-24: which of
    // them are literal. Bits 25-31: bytes a matching user agent has at
    // least, capped.
    std::uint32_t ends;
    // The windows (2 to 4 bytes) of the next rarest runs, as their
    // AgentText::WindowHash: kWindowHashBits bits each from bit 0, and
    // from bit kWindowsInUse one bit per window that is there to test,
    // then common runs (see kCommonInWindows).
    std::uint64_t windows;
    // Bytes at known places, as AgentText::WindowHash of the window with its
    // "?" bytes as 0: from bit 0 the leading segment's bytes that end where
    // `ends` says, from kTailHashShift the trailing segment's last bytes,
    // from kContextHashShift the key's context (up to four bytes of its
    // segment right before the key's run, or right after it when there are
    // more there); then the context's width, its side and which of its
    // bytes are literal. A user agent must hold the context beside one of
    // the places where it holds the key's run.
    std::uint64_t places;
  };
  static constexpr int kTailHashShift = 18;
  static constexpr int kContextHashShift = 36;
  static constexpr int kContextWidthShift = 54;
  static constexpr int kContextAfterShift = 57;
  static constexpr int kContextMaskShift = 58;
  // A key's run held at more places than this is not checked for its
  // context: each place would cost a test for every posting.
  static constexpr std::ptrdiff_t kContextPlaces = 8;
  // Whether the text holds the posting's context beside its key's run at
  // one of the places in [places, places_end), each in the low 32 bits
  // (always, for no places: an entry without a key).
  static bool FitsContext(const Posting& posting, std::string_view text, const std::uint64_t* places,
                          const std::uint64_t* places_end, std::uint32_t run_length);
  static constexpr int kWindowHashBits = 18;  // AgentText::kHashBits
  static constexpr int kWindowsInUse = kCheckedWindows * kWindowHashBits;
  static constexpr std::uint64_t kWindowHashMask = (std::uint64_t{1} << kWindowHashBits) - 1;
  // The pass's most common runs, one bit each in a posting (the spare bits
  // of `windows` from kCommonInWindowsShift, then those of `ends` from
  // bit 0) on the entries that have the run. The checked windows are the
  // rarest, which a long user agent pieced together from the catalogue's
  // runs holds; such an agent mostly lacks the common runs ("Safari/"),
  // and one that it lacks refutes thousands of entries with one test.
  static constexpr int kCommonInWindows = 64 - kWindowsInUse - kCheckedWindows;
  static constexpr int kCommonInWindowsShift = kWindowsInUse + kCheckedWindows;
  static constexpr int kCommonInEnds = 6;
  static constexpr int kCommonRuns = kCommonInWindows + kCommonInEnds;
  static_assert(kCommonRuns <= 16, "a key keeps its entries' common runs in 16 bits");
  // The common runs are chosen among (and a posting's bits read from) this
  // many most common runs.
  static constexpr std::size_t kMostCommonRuns = 255;
  static_assert(kMostCommonRuns <= 255, "a counter keeps its most common run's number plus one in a byte");
  // Runs held by fewer entries refute too few to be worth a bit.
  static constexpr std::uint32_t kLeastCommonCount = 8;
  // Runs shorter than this are in nearly every user agent: no use as a bit.
  static constexpr std::size_t kShortestCommonRun = 4;
  // A lookup looks for the common runs in its user agent once it has
  // tried this many candidates or read this many postings: most lookups
  // never do.
  static constexpr std::size_t kCandidatesBeforeCommonRuns = 32;
  static constexpr std::size_t kPostingsBeforeCommonRuns = 2048;
  static std::uint32_t CommonRunBits(const Posting& posting) {
    return static_cast<std::uint32_t>(posting.windows >> kCommonInWindowsShift) |
           (posting.ends & ((1u << kCommonInEnds) - 1)) << kCommonInWindows;
  }
  // The bits of the common runs that the text does not hold.
  std::uint32_t AbsentCommonRuns(const AgentText& windows) const;
  static constexpr std::uint32_t kHeadShift = 6;
  static constexpr std::uint32_t kHeadMost = 0xFF;
  static constexpr std::uint32_t kHeadMaskShift = 14;
  static constexpr std::uint32_t kTailShift = 18;
  static constexpr std::uint32_t kTailMaskShift = 21;
  static constexpr std::uint32_t kLeastShift = 25;
  static constexpr std::uint32_t kLeastMost = 0x7F;
  // Whether the text can hold the posting's entry by its ends and length.
  static bool FitsEnds(const Posting& posting, std::string_view text);
  // What confirms a key where the text holds its anchor: 16 bytes, four
  // to a cache line, since a long user agent checks thousands of keys.
  struct Key {
    // The run's first and last four bytes: most runs that share an anchor
    // differ there, which is checked without reading the catalogue.
    std::uint32_t first_window;
    std::uint32_t last_window;
    // A hash of the run's bytes between its first and last four (0 for a
    // run of up to eight bytes): a run is confirmed without reading the
    // file, where each key would take a cache miss. A run confirmed by
    // mistake only hands over entries that the final tests refuse.
    std::uint32_t middle_hash;
    // The run's length from bit 0, where the anchor starts in it from
    // kAnchorOffsetShift, and kLastOfAnchor on the last key of its anchor.
    std::uint32_t shape;
    std::uint32_t Length() const { return shape & kKeyLongest; }
    std::uint32_t AnchorOffset() const { return (shape >> kAnchorOffsetShift) & kAnchorOffsetMost; }
  };
  static constexpr std::uint32_t kKeyLongest = (1u << 20) - 1;  // longer runs are no keys
  static constexpr int kAnchorOffsetShift = 20;
  static constexpr std::uint32_t kAnchorOffsetMost = 0x7FF;  // anchors further in are not chosen
  static constexpr std::uint32_t kLastOfAnchor = 1u << 31;
  // An anchor (its four bytes, never 0: runs hold no zero byte) and where
  // its keys start in keys_; 0 marks an empty slot.
  struct AnchorSlot {
    std::uint32_t anchor = 0;
    std::uint32_t keys_begin = 0;
  };

  static std::uint32_t MiddleHash(std::string_view run) {
    return run.size() <= 8 ? 0 : static_cast<std::uint32_t>(HashText(run.substr(4, run.size() - 8)) >> 32);
  }
  // The anchor's slot (`hash` its AnchorHash, passed by the filter), or
  // null when it is none. `anchor` is never 0 (0 marks an empty slot): a
  // text is scanned only up to its first zero byte.
  const AnchorSlot* FindAnchor(std::uint32_t anchor, std::uint64_t hash) const;
  // Where an anchor of AnchorHash `hash` is first sought in anchors_.
  std::size_t FirstAnchorSlot(std::uint64_t hash) const { return static_cast<std::size_t>(hash >> anchor_slot_shift_); }
  // The first catalogue position whose entry passes the length test (at
  // most one byte longer than the user agent).
  std::uint32_t FirstFitting(std::size_t user_agent_size) const;
  // Calls `visit` with each entry that passes the anchor, key and window
  // tests, in catalogue order, until `visit` returns true.
  template <typename Visit>
  void ForEachCandidate(std::string_view text, const AgentText& windows, Visit&& visit) const;
  enum class Placement {
    kPlaced,     // the pattern may match
    kFails,      // the pattern cannot match
    kLeadFails,      // no pattern with this one's lead of level 1 can match
    kLongLeadFails,  // no pattern with this one's lead of level 2 can match
  };
  // Whether the pattern's star-separated segments can be placed in the
  // text, greedily; `pattern` ends before its first zero byte.
  Placement PlaceSegments(std::string_view pattern, std::string_view text, const AgentText& windows) const;
  Placement Matches(const Entry& entry, std::string_view user_agent, std::string_view text,
                    const AgentText& windows, std::string& generalised) const;

  const std::vector<std::string_view>& catalogue_;
  const std::vector<std::uint32_t>& leads_;
  bool generalise_digits_;
  std::vector<std::string_view> common_runs_;  // bit by bit, in the catalogue's bytes
  // Entries without a run as long as an anchor, in catalogue order; or,
  // when there are many (a file of short literals only), those without a
  // window to test first and then the others grouped by the window they
  // test first, each group in catalogue order: a group is read only when
  // the user agent may hold its window.
  std::vector<Posting> unanchored_;
  struct WindowGroup {
    std::uint32_t window_hash;  // AgentText::WindowHash
    std::uint32_t begin;        // in unanchored_; the next group's begin ends it
  };
  std::size_t windowless_end_ = 0;          // unanchored_ up to here has no window to test
  std::vector<WindowGroup> window_groups_;  // empty, or ending with an empty group
  std::vector<Key> keys_;                 // grouped by anchor
  // Per key, in catalogue order: key_entry_count_ postings in a block of
  // the C heap, which held the filings they were sorted as while the pass
  // was built (the constructor writes each posting over filings already
  // read, then shrinks the block), so that the two never take memory side
  // by side.
  struct FreeBlock {
    void operator()(Posting* block) const { std::free(block); }
  };
  std::unique_ptr<Posting[], FreeBlock> key_entries_;
  std::size_t key_entry_count_ = 0;
  // Key k's postings in key_entries_: [key_entries_begin_[k], key_entries_begin_[k + 1]).
  std::vector<std::uint32_t> key_entries_begin_;
  // Key k's common runs that every one of its postings' entries holds.
  std::vector<std::uint16_t> key_common_runs_;
  // first_fitting_[n]: the first catalogue position of an entry of at most n bytes.
  std::vector<std::uint32_t> first_fitting_;
  std::vector<AnchorSlot> anchors_;       // open addressing
  std::size_t anchor_mask_ = 0;
  int anchor_slot_shift_ = 60;  // from an anchor's hash to its first slot
  std::vector<std::uint64_t> anchor_filter_;  // one bit per hashed anchor
  int anchor_filter_shift_ = 48;
};

}  // namespace marvoy
