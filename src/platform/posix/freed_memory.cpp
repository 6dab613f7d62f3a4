#include "platform/freed_memory.h"

#include <cstdlib>  // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace marvoy::platform {

void ReturnFreedMemory() {
#if defined(__GLIBC__)
  // Also releases whole free pages inside the heap, not only at its top.
  malloc_trim(0);
#endif
}

}  // namespace marvoy::platform
