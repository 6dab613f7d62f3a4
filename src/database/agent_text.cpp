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
  const std::size_t count = size - 3;
  std::size_t capacity = 16;
  while (capacity < count * 2) capacity *= 2;
  mask_ = capacity - 1;
  slots_.assign(capacity, Slot{});
  // Each window's positions, ascending, side by side in one array: a slot
  // counts its windows, then takes its share of the array, then fills it.
  std::vector<std::uint32_t> slot_of(count);
  for (std::size_t at = 0; at < count; ++at) {
    const std::uint32_t window = WindowOf(text_.data() + at, 4);
    const std::size_t index = SlotOf(window);
    Slot& slot = slots_[index];
    slot.window = window;
    ++slot.end;
    slot_of[at] = static_cast<std::uint32_t>(index);
  }
  std::uint32_t begin = 0;
  for (Slot& slot : slots_) {
    slot.begin = begin;
    begin += slot.end;
    slot.end = slot.begin;
  }
  positions_.resize(count);
  for (std::size_t at = 0; at < count; ++at) positions_[slots_[slot_of[at]].end++] = static_cast<std::uint32_t>(at);
}

std::size_t AgentText::SlotOf(std::uint32_t window) const {
  for (std::size_t i = static_cast<std::size_t>((std::uint64_t{window} * 0x9E3779B97F4A7C15ULL) >> 32) & mask_;;
       i = (i + 1) & mask_) {
    if (slots_[i].begin == slots_[i].end || slots_[i].window == window) return i;
  }
}

const std::uint32_t* AgentText::PlacesOfWindow(std::uint32_t window, std::size_t from,
                                               const std::uint32_t*& end) const {
  const Slot& slot = slots_[SlotOf(window)];
  end = positions_.data() + slot.end;
  return std::lower_bound(positions_.data() + slot.begin, end, from);
}

}  // namespace marvoy
