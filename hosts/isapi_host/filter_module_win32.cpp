// The loader on Windows: the system calls the module's entry point itself,
// inside LoadLibraryA and FreeLibrary, and a FALSE answer to the attach
// makes LoadLibraryA fail (ERROR_DLL_INIT_FAILED).
#include <windows.h>

#include "hosts/isapi_host/filter_module.h"

namespace marvoy::host {
namespace {

template <typename Function>
Function Export(HMODULE module, const char* name) {
  // Through a plain function pointer type: FARPROC itself takes no arguments.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

std::string LastErrorText() {
  const DWORD error = GetLastError();
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length > 0 ? std::string(text, length) : "";
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message + " (error " + std::to_string(error) + ")";
}

// LoadLibraryA appends ".dll" to a file name without an extension; a
// trailing dot makes it take the name as it is.
std::string ExactLibraryName(const std::string& path) {
  const std::size_t name_start = path.find_last_of("\\/:") + 1;  // npos + 1 = 0
  return path.find('.', name_start) == std::string::npos ? path + "." : path;
}

}  // namespace

// The module's reason for refusing the attach stays on standard error here
// (`attach_reason` is not used): the adapters that want it in the error
// report are built for the build machine's web servers only.
std::unique_ptr<FilterModule> FilterModule::Load(const std::string& module_path,
                                                 AttachReason /*attach_reason*/) {
  std::unique_ptr<FilterModule> module(new FilterModule());
  const HMODULE handle = LoadLibraryA(ExactLibraryName(module_path).c_str());
  if (handle == nullptr) {
    throw FilterLoadError("cannot load filter module \"" + module_path + "\": " + LastErrorText());
  }
  module->handle_ = handle;
  module->get_filter_version_ = Export<PFN_GETFILTERVERSION>(handle, "GetFilterVersion");
  module->http_filter_proc_ = Export<PFN_HTTPFILTERPROC>(handle, "HttpFilterProc");
  module->terminate_filter_ = Export<PFN_TERMINATEFILTER>(handle, "TerminateFilter");
  if (module->get_filter_version_ == nullptr || module->http_filter_proc_ == nullptr ||
      module->terminate_filter_ == nullptr) {
    FreeLibrary(handle);
    module->handle_ = nullptr;
    throw FilterLoadError("\"" + module_path + "\" is not an ISAPI filter module");
  }
  return module;
}

FilterModule::~FilterModule() { Unload(); }

void FilterModule::Unload() {
  if (handle_ == nullptr) return;
  FreeLibrary(static_cast<HMODULE>(handle_));
  handle_ = nullptr;
}

}  // namespace marvoy::host
