// Seeded choices for the generators of test and benchmark data: the same
// seed gives the same file and the same user agents on every machine.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace marvoy::testing {

class Dice {
 public:
  explicit Dice(std::uint32_t seed) : random_(seed) {}
  // 0 .. n - 1; 0 when n is 0.
  std::uint32_t Below(std::uint32_t n) { return n == 0 ? 0 : static_cast<std::uint32_t>(random_() % n); }
  bool OneIn(std::uint32_t n) { return Below(n) == 0; }
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[Below(static_cast<std::uint32_t>(items.size()))];
  }

 private:
  std::mt19937 random_;
};

}  // namespace marvoy::testing
