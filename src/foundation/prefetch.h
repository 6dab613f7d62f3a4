// Asking for memory ahead of its use, where a loop knows its next
// addresses long before it reads them. Only a hint: nothing on toolchains
// without it.
#pragma once

namespace marvoy {

inline void PrefetchRead(const void* address) {
#if defined(__GNUC__)
  __builtin_prefetch(address);
#else
  static_cast<void>(address);
#endif
}

}  // namespace marvoy
