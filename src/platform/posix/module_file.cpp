#include "platform/module_file.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>

namespace marvoy::platform {
namespace {

// The file that holds this very function, for a module whose loader passed
// no usable handle.
std::string FileOfThisCode() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&FileOfThisCode), &info) == 0 || info.dli_fname == nullptr) {
    return {};
  }
  return info.dli_fname;
}

}  // namespace

std::string ModuleFileName(void* module_handle) {
  std::string path;
  link_map* map = nullptr;
  if (module_handle != nullptr && dlinfo(module_handle, RTLD_DI_LINKMAP, &map) == 0 &&
      map != nullptr && map->l_name != nullptr && map->l_name[0] != '\0') {
    path = map->l_name;
  } else {
    path = FileOfThisCode();
  }
  if (!path.empty() && path.front() != '/') {
    char directory[PATH_MAX];
    if (getcwd(directory, sizeof directory) == nullptr) return {};
    path = std::string(directory) + "/" + path;
  }
  return path;
}

}  // namespace marvoy::platform
