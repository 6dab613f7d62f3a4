// The radix sort of packed pairs against std::sort: random pairs under
// limits from one value to the full 32 bits each, with repeats.
#include "foundation/pair_radix_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace marvoy {
namespace {

TEST(PairRadixSort, SortsAsStdSortForEveryWidthOfFirstAndSecond) {
  std::mt19937_64 random(5);
  const std::uint64_t limits[] = {1, 2, 255, 256, 257, 4096, 4097, 1u << 20, std::uint64_t{1} << 31,
                                  std::uint64_t{1} << 32};
  for (const std::uint64_t first_limit : limits) {
    for (const std::uint64_t second_limit : limits) {
      for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{129}, std::size_t{3000}}) {
        std::pmr::vector<std::uint64_t> pairs;
        for (std::size_t i = 0; i < count; ++i) {
          // Every fourth pair repeats an earlier one.
          if (i % 4 == 3) {
            pairs.push_back(pairs[random() % i]);
            continue;
          }
          pairs.push_back((random() % first_limit) << 32 | (random() % second_limit));
        }
        std::pmr::vector<std::uint64_t> expected = pairs;
        std::sort(expected.begin(), expected.end());
        SortPairsByRadix(pairs, first_limit, second_limit, *std::pmr::get_default_resource());
        ASSERT_EQ(pairs, expected) << "limits " << first_limit << ", " << second_limit << ", " << count << " pairs";
      }
    }
  }
}

}  // namespace
}  // namespace marvoy
