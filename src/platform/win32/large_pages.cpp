#include "platform/large_pages.h"

namespace marvoy::platform {

// Large pages on Windows must be locked in memory and need a privilege that
// a web server's account does not hold: the hint is dropped.
void AdviseLargePages(void* data, std::size_t size) {
  static_cast<void>(data);
  static_cast<void>(size);
}

}  // namespace marvoy::platform
