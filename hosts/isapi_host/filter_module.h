// Loads an ISAPI filter module into this process the way a web server does,
// and calls its exports. The loader knows only the three ISAPI exports and
// the library entry point "DllMain".
//
// Load: dlopen, then DllMain(handle, DLL_PROCESS_ATTACH); a FALSE answer
// fails the load and the module is closed again. Unload: DllMain(handle,
// DLL_PROCESS_DETACH), then dlclose. On Windows LoadLibraryA and FreeLibrary
// do both steps, the system calling the entry point.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "filter/isapi.h"

namespace marvoy::host {

class FilterLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where the reason goes that a module prints on standard error when it
// refuses the attach.
enum class AttachReason {
  kOnStderr,  // left where the module printed it
  // Into the FilterLoadError, so that a server whose standard error is its
  // error log reports the failure as one line of its own.
  kInLoadError,
};

class FilterModule {
 public:
  // Raises FilterLoadError naming the module file and the reason.
  static std::unique_ptr<FilterModule> Load(const std::string& module_path,
                                            AttachReason attach_reason = AttachReason::kOnStderr);
  ~FilterModule();  // unloads when still loaded
  FilterModule(const FilterModule&) = delete;
  FilterModule& operator=(const FilterModule&) = delete;

  BOOL GetFilterVersion(HTTP_FILTER_VERSION* version) const { return get_filter_version_(version); }
  DWORD HttpFilterProc(HTTP_FILTER_CONTEXT* context, DWORD type, void* notification) const {
    return http_filter_proc_(context, type, notification);
  }
  BOOL TerminateFilter(DWORD flags) const { return terminate_filter_(flags); }

  // REQUIRES: no export of the module is running or will run again.
  void Unload();

 private:
  FilterModule() = default;

  void* handle_ = nullptr;        // on Windows, the HMODULE
  PFN_DLLMAIN dll_main_ = nullptr;  // not on Windows: the system calls it
  PFN_GETFILTERVERSION get_filter_version_ = nullptr;
  PFN_HTTPFILTERPROC http_filter_proc_ = nullptr;
  PFN_TERMINATEFILTER terminate_filter_ = nullptr;
};

}  // namespace marvoy::host
