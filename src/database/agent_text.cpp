#include "database/agent_text.h"

#include <algorithm>

namespace marvoy {

AgentText::AgentText(std::string_view user_agent)
    : user_agent_(user_agent), text_(user_agent.substr(0, user_agent.find('\0'))) {
  const std::size_t size = text_.size();
  // One bit per window hash, sparse enough that most windows a user agent
  // lacks are refused with one load.
  std::size_t bits = 1024;
  while (bits < size * 48 && bits < (std::size_t{1} << kHashBits)) bits *= 2;
  for (std::size_t b = bits; b > 1; b /= 2) --hash_shift_;
  if (bits / 64 <= kInlineWords) {
    bits_ = inline_bits_;
    std::fill_n(inline_bits_, bits / 64, std::uint64_t{0});
  } else {
    heap_bits_.assign(bits / 64, 0);
    bits_ = heap_bits_.data();
  }
  if (size < 2) return;
  const int shift = hash_shift_;
  std::uint64_t* const bits_out = bits_;
  auto set = [shift, bits_out](std::uint32_t hash) {
    const std::uint32_t bit = hash >> shift;
    bits_out[bit >> 6] |= std::uint64_t{1} << (bit & 63);
  };
  if (size < kIndexedLength) {
    // Every byte but the last three starts both widths; the tail, two bytes.
    std::size_t start = 0;
    for (; start + 4 <= size; ++start) {
      const std::uint32_t window = WindowOf(text_.data() + start, 4);
      set(WindowHash(window & 0xFFFFu, 2));
      set(WindowHash(window, 4));
    }
    for (; start + 2 <= size; ++start) set(WindowHash(WindowOf(text_.data() + start, 2), 2));
    return;
  }
  // A long text also indexes its windows: each window's hash is worked out
  // once, for its bit and for its group.
  std::vector<std::uint32_t> pair_hashes(size - 1);
  std::vector<std::uint32_t> quad_hashes(size - 3);
  for (std::size_t at = 0; at + 4 <= size; ++at) {
    const std::uint32_t window = WindowOf(text_.data() + at, 4);
    pair_hashes[at] = WindowHash(window & 0xFFFFu, 2);
    quad_hashes[at] = WindowHash(window, 4);
  }
  for (std::size_t at = size - 3; at + 2 <= size; ++at) pair_hashes[at] = WindowHash(WindowOf(text_.data() + at, 2), 2);
  for (const std::uint32_t hash : pair_hashes) set(hash);
  for (const std::uint32_t hash : quad_hashes) set(hash);
  // About one window per group.
  int group_bits = 1;
  while (group_bits < kHashBits && (std::size_t{1} << group_bits) < size) ++group_bits;
  group_shift_ = kHashBits - group_bits;
  BuildIndex(pair_hashes, group_shift_, pairs_);
  BuildIndex(quad_hashes, group_shift_, quads_);
}

void AgentText::BuildIndex(const std::vector<std::uint32_t>& hashes, int group_shift, WindowIndex& index) {
  const std::size_t groups = std::size_t{1} << (kHashBits - group_shift);
  const int shift = group_shift;
  std::vector<std::uint32_t>& begins = index.group_begins;
  begins.assign(groups + 1, 0);
  for (const std::uint32_t hash : hashes) ++begins[hash >> shift];
  std::uint32_t total = 0;
  for (std::size_t g = 0; g < groups; ++g) {
    const std::uint32_t in_group = begins[g];
    begins[g] = total;
    total += in_group;
  }
  // Each group's count became its start, and filling moves it to the next
  // group's start: shifted back by one, the starts are restored.
  index.positions.resize(hashes.size());
  for (std::size_t at = 0; at < hashes.size(); ++at) {
    index.positions[begins[hashes[at] >> shift]++] = static_cast<std::uint32_t>(at);
  }
  for (std::size_t g = groups; g > 0; --g) begins[g] = begins[g - 1];
  begins[0] = 0;
}

}  // namespace marvoy
