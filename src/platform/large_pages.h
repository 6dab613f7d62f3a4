// Asking for large memory pages under an array that is about to be filled.
//
// Loading a large database walks tens of megabytes in an order the
// processor cannot foresee (the file's section names in catalogue order):
// with 4 KB pages nearly every such step also misses the address
// translation cache. Pages of 2 MB make those misses rare.
#pragma once

#include <cstddef>

namespace marvoy::platform {

// A hint for the `size` bytes at `data`, not yet written: back them with
// large pages where the system offers them on request. Only whole large
// pages inside the range are affected, so memory use grows by nothing the
// range would not use anyway; nothing happens where the system has no such
// pages or small arrays. For memory filled to the size given and kept
// while the process runs: the range keeps the hint after it is freed, and
// the system may later gather the heap's small pages there into large
// ones, resident whole.
void AdviseLargePages(void* data, std::size_t size);

}  // namespace marvoy::platform
