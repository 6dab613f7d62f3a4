// The ordering of the pattern catalogue: longest lines first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/string_list.h"

namespace marvoy {

// Sorts positions `left` .. `right` of `list` by line length, longest first,
// comparing lengths only. This is one particular partition sort (middle
// pivot, both scans stopping on equal lengths, equal lines exchanged across
// the partition), and the order it leaves lines of equal length in is part
// of the result: section lookup takes the first match in catalogue order.
// Any other sort, stable or not, would change which pattern wins.
//
// Reads through LineAt, so an empty range (right < left) still reads
// position (left + right) / 2 and raises EStringListError when it is outside
// the list. Pending ranges are kept on the heap, not the call stack, so no
// file can exhaust the stack. O(n log n) on typical catalogues, O(n^2) at worst.
void SortByLength(TStrings& list, int left, int right);

// The same procedure on any sequence: `length_at(i)` gives the length of the
// entry at position i, `exchange(i, j)` swaps two entries. Gives exactly the
// order that SortByLength gives a list of entries of those lengths.
template <typename LengthAt, typename Exchange>
void SortByLengthWith(int left, int right, LengthAt&& length_at, Exchange&& exchange) {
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
      const std::size_t pivot_length = length_at(pivot);
      do {
        while (length_at(i) > pivot_length) ++i;
        while (length_at(j) < pivot_length) --j;
        if (i <= j) {
          exchange(i, j);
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
