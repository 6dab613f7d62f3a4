// Where a loaded module's own file is.
#pragma once

#include <string>

namespace marvoy::platform {

// The full path of the module file behind `module_handle`, the handle that
// the loader gave the module's entry point (on POSIX, what dlopen returned).
// A relative load path is made absolute against the current directory;
// links are not resolved. Empty when the path cannot be found.
std::string ModuleFileName(void* module_handle);

}  // namespace marvoy::platform
