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
  auto set = [shift, bits_out](std::uint32_t window, std::size_t width) {
    const std::uint32_t bit = WindowHash(window, width) >> shift;
    bits_out[bit >> 6] |= std::uint64_t{1} << (bit & 63);
  };
  // Every byte but the last three starts both widths; the tail, two bytes.
  std::size_t start = 0;
  for (; start + 4 <= size; ++start) {
    const std::uint32_t window = WindowOf(text_.data() + start, 4);
    set(window & 0xFFFFu, 2);
    set(window, 4);
  }
  for (; start + 2 <= size; ++start) set(WindowOf(text_.data() + start, 2), 2);
  if (size < kIndexedLength) return;
  // About one window per group.
  int group_bits = 1;
  while (group_bits < kHashBits && (std::size_t{1} << group_bits) < size) ++group_bits;
  group_shift_ = kHashBits - group_bits;
  BuildIndex(2, pairs_);
  BuildIndex(4, quads_);
}

void AgentText::BuildIndex(std::size_t width, WindowIndex& index) const {
  const std::size_t count = text_.size() - width + 1;
  const std::size_t groups = std::size_t{1} << (kHashBits - group_shift_);
  auto group_at = [&](std::size_t at) { return WindowHash(WindowOf(text_.data() + at, width), width) >> group_shift_; };
  std::vector<std::uint32_t>& begins = index.group_begins;
  begins.assign(groups + 1, 0);
  for (std::size_t at = 0; at < count; ++at) ++begins[group_at(at)];
  std::uint32_t total = 0;
  for (std::size_t g = 0; g < groups; ++g) {
    const std::uint32_t in_group = begins[g];
    begins[g] = total;
    total += in_group;
  }
  // Each group's count became its start, and filling moves it to the next
  // group's start: shifted back by one, the starts are restored.
  index.positions.resize(count);
  for (std::size_t at = 0; at < count; ++at) index.positions[begins[group_at(at)]++] = static_cast<std::uint32_t>(at);
  for (std::size_t g = groups; g > 0; --g) begins[g] = begins[g - 1];
  begins[0] = 0;
}

}  // namespace marvoy
