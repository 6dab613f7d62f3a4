/*
 * Sorts lines in place by length, longest first, partitioning around the middle line's length; the
 * left part is sorted by recursion, the right part by the loop.
 */
#include "reference/reference_sort.h"

namespace marvoy::reference {

void RecursiveSortByLength(TStrings& list, int left, int right) {
  for (;;) {
    int i = left;
    int j = right;
    const std::size_t k = list.LineAt((left + right) / 2).size();
    do {
      while (list.LineAt(i).size() > k) ++i;
      while (list.LineAt(j).size() < k) --j;
      if (i <= j) {
        list.ExchangeLines(i, j);
        ++i;
        --j;
      }
    } while (i <= j);
    if (left < j) RecursiveSortByLength(list, left, j);
    left = i;
    if (i >= right) return;
  }
}

}  // namespace marvoy::reference
