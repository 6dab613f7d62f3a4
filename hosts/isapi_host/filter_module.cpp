#include "hosts/isapi_host/filter_module.h"

#include <dlfcn.h>

namespace marvoy::host {
namespace {

template <typename Function>
Function Export(void* handle, const char* name) {
  return reinterpret_cast<Function>(dlsym(handle, name));
}

}  // namespace

std::unique_ptr<FilterModule> FilterModule::Load(const std::string& module_path) {
  std::unique_ptr<FilterModule> module(new FilterModule());
  module->handle_ = dlopen(module_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module->handle_ == nullptr) {
    const char* reason = dlerror();
    throw FilterLoadError("cannot load filter module \"" + module_path +
                          "\": " + (reason != nullptr ? reason : "unknown error"));
  }
  module->dll_main_ = Export<PFN_DLLMAIN>(module->handle_, "DllMain");
  module->get_filter_version_ = Export<PFN_GETFILTERVERSION>(module->handle_, "GetFilterVersion");
  module->http_filter_proc_ = Export<PFN_HTTPFILTERPROC>(module->handle_, "HttpFilterProc");
  module->terminate_filter_ = Export<PFN_TERMINATEFILTER>(module->handle_, "TerminateFilter");
  if (module->dll_main_ == nullptr || module->get_filter_version_ == nullptr ||
      module->http_filter_proc_ == nullptr || module->terminate_filter_ == nullptr) {
    dlclose(module->handle_);
    module->handle_ = nullptr;
    throw FilterLoadError("\"" + module_path + "\" is not an ISAPI filter module");
  }
  if (module->dll_main_(module->handle_, DLL_PROCESS_ATTACH, nullptr) == 0) {
    // The module has already finalised itself; a detach is not sent.
    dlclose(module->handle_);
    module->handle_ = nullptr;
    throw FilterLoadError("filter module \"" + module_path + "\" refused to load");
  }
  return module;
}

FilterModule::~FilterModule() { Unload(); }

void FilterModule::Unload() {
  if (handle_ == nullptr) return;
  dll_main_(handle_, DLL_PROCESS_DETACH, nullptr);
  dlclose(handle_);
  handle_ = nullptr;
}

}  // namespace marvoy::host
