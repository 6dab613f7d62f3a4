// The length partition sort written as it is usually described: recursion
// into the left part, a loop over the right part. Oracle for SortByLength.
#pragma once

#include "foundation/string_list.h"

namespace marvoy::reference {

void RecursiveSortByLength(TStrings& list, int left, int right);

}  // namespace marvoy::reference
