// Giving memory that the process has freed back to the system.
//
// Building a large database allocates and frees tens of megabytes of
// working arrays. The C runtime keeps freed blocks that lie below blocks
// still in use, so without this the process would go on holding them as
// resident memory, and the next arrays would be placed beside them instead
// of into them.
#pragma once

namespace marvoy::platform {

// Returns the pages of freed heap blocks to the system where the runtime
// can (a hint: nothing happens where it cannot). Takes a few milliseconds
// on a large heap; meant for after a load, not for every request.
void ReturnFreedMemory();

}  // namespace marvoy::platform
