/*
 * Factories that build each error's message from its argument, such as "List index (5) out of
 * bounds".
 */
#include "foundation/errors.h"

namespace marvoy {

EStringListError EStringListError::IndexOutOfBounds(int index) {
  return EStringListError("List index (" + std::to_string(index) + ") out of bounds");
}

EFOpenError EFOpenError::CannotOpen(const std::string& path) {
  return EFOpenError("Unable to open file \"" + path + "\"");
}

}  // namespace marvoy
