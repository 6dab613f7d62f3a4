#include "hosts/isapi_host/filter_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>

namespace marvoy::host {
namespace {

// Runs the attach with the process's standard error sent to a scratch file,
// so that the reason a module prints there when it refuses the load can go
// into the host's own error report, as one message. What a module prints
// on a successful attach is passed on unchanged.
// REQUIRES: no other thread writes to standard error meanwhile.
BOOL AttachCapturingStderr(PFN_DLLMAIN dll_main, void* handle, std::string& printed) {
  std::FILE* scratch = std::tmpfile();
  std::fflush(stderr);
  const int saved = scratch != nullptr ? ::dup(STDERR_FILENO) : -1;
  if (saved < 0 || ::dup2(::fileno(scratch), STDERR_FILENO) < 0) {
    if (saved >= 0) ::close(saved);
    if (scratch != nullptr) std::fclose(scratch);
    return dll_main(handle, DLL_PROCESS_ATTACH, nullptr);
  }
  const BOOL attached = dll_main(handle, DLL_PROCESS_ATTACH, nullptr);
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  std::rewind(scratch);
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, scratch)) > 0) printed.append(buffer, n);
  std::fclose(scratch);
  if (attached != 0 && !printed.empty()) {
    std::fwrite(printed.data(), 1, printed.size(), stderr);
  }
  return attached;
}

// The module's own words as one line: line ends become "; ".
std::string OneLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::string line;
  for (char c : text) {
    if (c == '\r') continue;
    line += c == '\n' ? std::string("; ") : std::string(1, c);
  }
  return line;
}

template <typename Function>
Function Export(void* handle, const char* name) {
  return reinterpret_cast<Function>(dlsym(handle, name));
}

}  // namespace

std::unique_ptr<FilterModule> FilterModule::Load(const std::string& module_path,
                                                 AttachReason attach_reason) {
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
  std::string printed;
  const BOOL attached = attach_reason == AttachReason::kInLoadError
                            ? AttachCapturingStderr(module->dll_main_, module->handle_, printed)
                            : module->dll_main_(module->handle_, DLL_PROCESS_ATTACH, nullptr);
  if (attached == 0) {
    // The module has already finalised itself; a detach is not sent.
    dlclose(module->handle_);
    module->handle_ = nullptr;
    const std::string reason = OneLine(printed);
    throw FilterLoadError("filter module \"" + module_path + "\" refused to load" +
                          (reason.empty() ? std::string() : ": " + reason));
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
