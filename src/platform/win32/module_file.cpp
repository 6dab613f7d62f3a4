#include "platform/module_file.h"

#include <windows.h>

namespace marvoy::platform {

std::string ModuleFileName(void* module_handle) {
  // A handle of null would name the host's executable, not the module.
  if (module_handle == nullptr) return {};
  const auto module = static_cast<HMODULE>(module_handle);
  // MAX_PATH plus one covers every ordinary path. A longer one (loaded by
  // an extended-length name) comes back cut off and zero-terminated at the
  // buffer's end; ask again with more room rather than read a cut-off name.
  std::string path(MAX_PATH + 1, '\0');
  for (;;) {
    const DWORD copied = GetModuleFileNameA(module, path.data(), static_cast<DWORD>(path.size()));
    if (copied == 0) return {};
    if (copied < path.size()) {
      path.resize(copied);
      return path;
    }
    if (path.size() >= 32768) return {};  // longer than any Windows path
    path.assign(path.size() * 2, '\0');
  }
}

}  // namespace marvoy::platform
