// Sorting pairs packed into 64-bit values (the first number above bit 32,
// the second below) in time linear in their count, for lists of hundreds
// to thousands that a lookup sorts on its hot path: a comparison sort
// mispredicts a branch at nearly every step there.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <vector>

namespace marvoy {

// Sorts `pairs` ascending, as std::sort would, when every first number is
// below `first_limit` and every second below `second_limit` (limits of at
// most 2^32). The two are packed side by side in the bits they need (at
// most 32 each, so the packed value fits) and sorted a byte at a time;
// the scratch list comes from `memory`.
inline void SortPairsByRadix(std::pmr::vector<std::uint64_t>& pairs, std::uint64_t first_limit,
                             std::uint64_t second_limit, std::pmr::memory_resource& memory) {
  auto bits_below = [](std::uint64_t limit) { return static_cast<int>(std::bit_width(limit > 0 ? limit - 1 : 0)); };
  const int second_bits = bits_below(second_limit);
  const int total_bits = second_bits + bits_below(first_limit);
  for (std::uint64_t& value : pairs) value = (value >> 32) << second_bits | (value & 0xFFFFFFFFu);
  std::pmr::vector<std::uint64_t> other(pairs.size(), &memory);
  for (int shift = 0; shift < total_bits; shift += 8) {
    std::uint32_t starts[257] = {};
    for (const std::uint64_t value : pairs) ++starts[((value >> shift) & 0xFF) + 1];
    for (int b = 0; b < 256; ++b) starts[b + 1] += starts[b];
    // Stable: values equal in this byte keep the order the lower bytes gave.
    for (const std::uint64_t value : pairs) other[starts[(value >> shift) & 0xFF]++] = value;
    pairs.swap(other);
  }
  const std::uint64_t second_mask = (std::uint64_t{1} << second_bits) - 1;
  for (std::uint64_t& value : pairs) value = (value >> second_bits) << 32 | (value & second_mask);
}

}  // namespace marvoy
