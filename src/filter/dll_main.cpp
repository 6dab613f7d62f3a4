// The library entry point: the loader's load and unload notifications.
//
// Windows calls it itself. Linux has no loader notification that can fail a
// load, so there the module exports it as "DllMain" and the host's loader
// calls it right after dlopen (with the handle dlopen returned) and before
// dlclose; FALSE on attach means the load failed and the host unloads the
// module.
#include <cstdio>
#include <exception>

#include "filter/filter_entry.h"
#include "filter/filter_state.h"

namespace {

void ShutDownModule() {
  marvoy::FinalizeFilterModule();
  marvoy::ReleaseFilterState();
}

}  // namespace

extern "C" MARVOY_EXPORT BOOL WINAPI DllMain(void* module_handle, DWORD reason,
                                             void* /*reserved*/) {
  marvoy::FilterState.ModuleHandle = module_handle;
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      try {
        marvoy::InitializeFilterModule();
        return 1;
      } catch (const std::exception& error) {
        // A server's error stream is where an administrator looks first;
        // the debug log does not carry the reason.
        std::fprintf(stderr, "MARVOYFILTER: load failed: %s\n", error.what());
      } catch (...) {
        std::fprintf(stderr, "MARVOYFILTER: load failed\n");
      }
      ShutDownModule();
      return 0;
    case DLL_PROCESS_DETACH:
      if (!marvoy::FilterState.ShutDown) ShutDownModule();
      return 0;
    default:  // thread notifications: nothing of the filter runs
      return 0;
  }
}
