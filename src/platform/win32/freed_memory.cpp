#include "platform/freed_memory.h"

#include <malloc.h>

namespace marvoy::platform {

// The C runtime's heap, from which new and malloc allocate.
void ReturnFreedMemory() { _heapmin(); }

}  // namespace marvoy::platform
