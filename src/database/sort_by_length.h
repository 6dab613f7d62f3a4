// The ordering of the pattern catalogue: longest lines first.
#pragma once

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

}  // namespace marvoy
