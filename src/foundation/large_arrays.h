// Arrays of millions of elements read in an order the processor cannot
// foresee (lists indexed through another list), placed in large pages: see
// platform/large_pages.h. Only for arrays that are filled to the size they
// are given, so that no large page holds unused room, and that live as
// long as the database: the range keeps asking for large pages after it
// is freed, and the system may later gather the heap's small pages there
// into large ones, resident whole.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/large_pages.h"

namespace marvoy {

// Room for `count` elements in an empty `list`, asked to lie in large pages
// before anything is written there.
template <typename T>
void ReserveInLargePages(std::vector<T>& list, std::size_t count) {
  list.reserve(count);
  platform::AdviseLargePages(list.data(), list.capacity() * sizeof(T));
}

}  // namespace marvoy
