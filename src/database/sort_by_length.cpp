/*
 * Runs the generic longest-first partition sort on a string list, reading line lengths and
 * exchanging lines in place.
 */
#include "database/sort_by_length.h"

namespace marvoy {

void SortByLength(TStrings& list, int left, int right) {
  SortByLengthWith(
      left, right, [&list](int i) { return list.LineAt(i).size(); },
      [&list](int i, int j) { list.ExchangeLines(i, j); });
}

}  // namespace marvoy
