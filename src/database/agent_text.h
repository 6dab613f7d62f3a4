// One user agent as the wildcard passes read it, prepared once per lookup:
// the text up to its first zero byte (where the matcher stops reading), a
// bitmap of its windows of 2 to 4 bytes, and for long texts where each
// four-byte window occurs. Lets the prefilter refuse a candidate with a
// few loads and find a run in a 4096-byte user agent without scanning it
// again for every candidate.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "foundation/byte_words.h"

namespace marvoy {

// The window of `width` bytes (1 to 4) at `bytes`, as a number, first
// byte lowest (the masks of windows assume it).
inline std::uint32_t WindowOf(const char* bytes, std::size_t width) {
  return static_cast<std::uint32_t>(LoadShortWord(bytes, width));
}

// Whether the `length` bytes at `a` and at `b` are the same, a word at a
// time and without a call.
inline bool BytesEqual(const char* a, const char* b, std::size_t length) {
  return EveryWordPair(a, b, length, [](std::uint64_t word_a, std::uint64_t word_b) { return word_a == word_b; });
}

class AgentText {
 public:
  explicit AgentText(std::string_view user_agent);
  // The bitmap may live inside the object.
  AgentText(const AgentText&) = delete;
  AgentText& operator=(const AgentText&) = delete;

  // The whole user agent, and its part up to the first zero byte.
  std::string_view UserAgent() const { return user_agent_; }
  std::string_view Text() const { return text_; }

  // A window's hash as the bitmaps use it: kHashBits bits, of which a
  // bitmap of 2^k bits takes the top k. Kept by whoever tests windows
  // often, so that a test is a shift and a load.
  static constexpr int kHashBits = 18;
  static std::uint32_t WindowHash(std::uint32_t window, std::size_t width) {
    return static_cast<std::uint32_t>(
        ((std::uint64_t{window} | (std::uint64_t{width} << 32)) * 0xD6E8FEB86659FD93ULL) >> (64 - kHashBits));
  }

  // For the window (2 to 4 bytes) of WindowHash `hash`: 0 when the text
  // surely lacks it, 1 when it probably holds it, and 1 whenever `in_use`
  // is 0 (a window that is not there to test). Without a branch.
  std::uint32_t MayContainHash(std::uint32_t hash, std::uint32_t in_use) const {
    const std::uint32_t bit = hash >> hash_shift_;
    return static_cast<std::uint32_t>((bits_[bit >> 6] >> (bit & 63)) & 1u) | (in_use ^ 1u);
  }

  // Calls `visit` with each position at or after `from` where `run`
  // occurs, in order, until `visit` returns true. A long text's places come
  // from its index of two- or four-byte windows, read once per run rather
  // than once per place.
  template <typename Visit>
  void ForEachPlace(std::string_view run, std::size_t from, Visit&& visit) const {
    if (run.size() < 2 || quads_.positions.empty()) {
      for (std::size_t at = text_.find(run, from); at != std::string_view::npos; at = text_.find(run, at + 1)) {
        if (visit(at)) return;
      }
      return;
    }
    const std::size_t width = run.size() >= 4 ? 4 : 2;
    const WindowIndex& index = width == 4 ? quads_ : pairs_;
    const std::uint32_t window = WindowOf(run.data(), width);
    const std::uint32_t group = WindowHash(window, width) >> group_shift_;
    const std::uint32_t* const positions = index.positions.data();
    const std::uint32_t* const end = positions + index.group_begins[group + 1];
    // A group may hold other windows of its hash: each place is checked.
    for (const std::uint32_t* at = std::lower_bound(positions + index.group_begins[group], end, from); at != end;
         ++at) {
      if (*at + run.size() <= text_.size() && WindowOf(text_.data() + *at, width) == window &&
          BytesEqual(text_.data() + *at + width, run.data() + width, run.size() - width) &&
          visit(std::size_t{*at})) {
        return;
      }
    }
  }

 private:
  // Shorter texts are searched directly; an index would cost more.
  static constexpr std::size_t kIndexedLength = 512;
  // The bitmap of a user agent of usual length lives in the object: a
  // lookup then allocates nothing for it.
  static constexpr std::size_t kInlineWords = 256;
  // Where the windows of one width occur: their positions grouped by the
  // top bits of the windows' hashes (a counting sort), ascending within a
  // group, which may also hold other windows of the same bits.
  struct WindowIndex {
    std::vector<std::uint32_t> group_begins;  // one more than there are groups
    std::vector<std::uint32_t> positions;
  };
  // From the WindowHash of the window at each position, grouped by the
  // hash's bits above `group_shift`.
  static void BuildIndex(const std::vector<std::uint32_t>& hashes, int group_shift, WindowIndex& index);

  std::string_view user_agent_;
  std::string_view text_;
  std::uint64_t* bits_ = nullptr;
  std::uint64_t inline_bits_[kInlineWords];
  std::vector<std::uint64_t> heap_bits_;
  int hash_shift_ = kHashBits;  // from a WindowHash to a bit of bits_
  int group_shift_ = kHashBits;  // from a WindowHash to a group of the indexes
  WindowIndex pairs_;
  WindowIndex quads_;
};

}  // namespace marvoy
