// An open-addressing hash index from texts to 32-bit positions in which the
// first position inserted under a key wins and later equal keys are not
// stored: the index form of "the first match in order". The index keeps no
// texts; callers hash the key and say, through a predicate, whether the
// text at a stored position equals the key, so that one index serves any
// equality (ASCII case, the list's collation) with no copies of the texts.
//
// 8 bytes per slot, at most three quarters of the slots used. Thread
// safety: Find only reads.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/prefetch.h"

namespace marvoy {

class FirstWinsIndex {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  // Sizes the table for `count` insertions; earlier contents are dropped.
  void Reserve(std::size_t count) {
    std::size_t capacity = 16;
    while (capacity * 3 < count * 4) capacity *= 2;
    slots_.assign(capacity, 0);
    mask_ = capacity - 1;
  }

  // Stores `position` under `hash` unless a position for which
  // `same(stored)` is true is already there. True when stored.
  template <typename Same>
  bool InsertFirst(std::uint64_t hash, std::uint32_t position, Same&& same) {
    const std::uint64_t tag = TagOf(hash);
    for (std::size_t i = static_cast<std::size_t>(hash) & mask_;; i = (i + 1) & mask_) {
      const std::uint64_t slot = slots_[i];
      if (slot == 0) {
        slots_[i] = tag | (std::uint64_t{position} + 1);
        return true;
      }
      if ((slot & kTagMask) == tag && same(PositionOf(slot))) return false;
    }
  }

  // The same index built in any order: stores `position` under `hash`, or,
  // where a position for which `same(stored)` is true is there already,
  // keeps the lower of the two. Inserting every position once, in any
  // order, leaves what InsertFirst leaves in ascending order; callers that
  // walk their texts in memory order save a cache miss per text. Returns
  // the slot of the key, which keeps its place while the index is not
  // reserved again.
  template <typename Same>
  std::size_t InsertLowest(std::uint64_t hash, std::uint32_t position, Same&& same) {
    const std::uint64_t tag = TagOf(hash);
    for (std::size_t i = static_cast<std::size_t>(hash) & mask_;; i = (i + 1) & mask_) {
      const std::uint64_t slot = slots_[i];
      if (slot == 0 || ((slot & kTagMask) == tag && same(PositionOf(slot)))) {
        if (slot == 0 || position < PositionOf(slot)) slots_[i] = tag | (std::uint64_t{position} + 1);
        return i;
      }
    }
  }

  // Asks for the slot where a key of `hash` is looked for first: callers
  // that know their next keys' hashes a few insertions ahead overlap the
  // cache misses of a large table.
  void Prefetch(std::uint64_t hash) const {
    PrefetchRead(&slots_[static_cast<std::size_t>(hash) & mask_]);
  }

  // The position kept in a slot that InsertLowest returned.
  std::uint32_t PositionAt(std::size_t slot) const { return PositionOf(slots_[slot]); }

  // Calls `visit` with every stored position, in no particular order.
  template <typename Visit>
  void ForEachPosition(Visit&& visit) const {
    for (const std::uint64_t slot : slots_) {
      if (slot != 0) visit(PositionOf(slot));
    }
  }

  // The stored position for which `same(stored)` is true, or kNone.
  template <typename Same>
  std::uint32_t Find(std::uint64_t hash, Same&& same) const {
    if (slots_.empty()) return kNone;
    const std::uint64_t tag = TagOf(hash);
    for (std::size_t i = static_cast<std::size_t>(hash) & mask_;; i = (i + 1) & mask_) {
      const std::uint64_t slot = slots_[i];
      if (slot == 0) return kNone;
      if ((slot & kTagMask) == tag && same(PositionOf(slot))) return PositionOf(slot);
    }
  }

  std::size_t MemoryBytes() const { return slots_.capacity() * sizeof(std::uint64_t); }

 private:
  static constexpr std::uint64_t kTagMask = 0xFFFFFFFF00000000ULL;
  static std::uint64_t TagOf(std::uint64_t hash) { return hash & kTagMask; }
  static std::uint32_t PositionOf(std::uint64_t slot) {
    return static_cast<std::uint32_t>((slot & 0xFFFFFFFFu) - 1);
  }

  std::vector<std::uint64_t> slots_;
  std::size_t mask_ = 0;
};

// Runs items 0 .. count - 1 through two steps, the second a few items
// behind the first: `prepare(i, ahead)` fills item i's record of type
// Ahead (hashing it and asking for the slots it will touch), and
// `finish(i, ahead)` then uses that record. The cache misses of a large
// table then overlap instead of following one another.
template <typename Ahead, typename Prepare, typename Finish>
void PrepareAhead(std::size_t count, Prepare&& prepare, Finish&& finish) {
  constexpr std::size_t kAhead = 8;
  Ahead ring[kAhead] = {};
  for (std::size_t ahead = 0; ahead < count + kAhead; ++ahead) {
    Ahead& record = ring[ahead % kAhead];  // item ahead - kAhead's, then item ahead's
    if (ahead >= kAhead) finish(ahead - kAhead, static_cast<const Ahead&>(record));
    if (ahead < count) prepare(ahead, record);
  }
}

// Inserts items 0 .. count - 1 into `index` in that order: `hash_of(i,
// hash)` gives item i's hash (false for an item that is not inserted) and
// `insert(i, hash)` inserts it, each hash taken a few items early
// (PrepareAhead).
template <typename HashOf, typename Insert>
void InsertAhead(const FirstWinsIndex& index, std::size_t count, HashOf&& hash_of, Insert&& insert) {
  struct Hashed {
    std::uint64_t hash;
    bool inserted;
  };
  PrepareAhead<Hashed>(
      count,
      [&](std::size_t i, Hashed& item) {
        item.inserted = hash_of(i, item.hash);
        if (item.inserted) index.Prefetch(item.hash);
      },
      [&](std::size_t i, const Hashed& item) {
        if (item.inserted) insert(i, item.hash);
      });
}

}  // namespace marvoy
