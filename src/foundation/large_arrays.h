// Arrays of millions of elements read in an order the processor cannot
// foresee (hash tables, lists indexed through another list), placed in
// large pages: see platform/large_pages.h. Only for arrays filled to the
// size they are given, so that no large page holds unused room.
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

// `list` replaced by `count` copies of `value`, in large pages.
template <typename T>
void AssignInLargePages(std::vector<T>& list, std::size_t count, const T& value) {
  list = {};
  ReserveInLargePages(list, count);
  list.resize(count, value);
}

}  // namespace marvoy
