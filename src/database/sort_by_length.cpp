#include "database/sort_by_length.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace marvoy {

void SortByLength(TStrings& list, int left, int right) {
  // The two parts of a partition are disjoint, so sorting them in any order
  // gives the same result as sorting the left part first.
  std::vector<std::pair<int, int>> pending{{left, right}};
  while (!pending.empty()) {
    auto [low, high] = pending.back();
    pending.pop_back();
    for (;;) {
      int i = low;
      int j = high;
      const int pivot = static_cast<int>((std::int64_t{low} + high) / 2);
      const std::size_t pivot_length = list.LineAt(pivot).size();
      do {
        while (list.LineAt(i).size() > pivot_length) ++i;
        while (list.LineAt(j).size() < pivot_length) --j;
        if (i <= j) {
          list.ExchangeLines(i, j);
          ++i;
          --j;
        }
      } while (i <= j);
      if (low < j) pending.emplace_back(low, j);
      low = i;
      if (i >= high) break;
    }
  }
}

}  // namespace marvoy
