// The library entry point: the loader's load and unload notifications.
//
// Windows calls it itself, as the DLL's entry point, once per process
// however often the DLL is loaded. Linux has no loader notification that
// can fail a load, so there the module exports it as "DllMain" and the
// host's loader calls it right after dlopen (with the handle dlopen
// returned) and before dlclose; FALSE on attach means the load failed and
// the host unloads the module. dlopen of an image already loaded returns
// the same image, so there a process may attach several times: the attach
// count in the filter state makes the first attach initialise and the last
// detach finalise.
#include "filter/filter_entry.h"
#include "filter/filter_state.h"

extern "C" MARVOY_EXPORT BOOL WINAPI DllMain(void* module_handle, DWORD reason,
                                             void* /*reserved*/) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      return marvoy::AttachFilterModule(module_handle) ? 1 : 0;
    case DLL_PROCESS_DETACH:
      marvoy::DetachFilterModule();
      return 0;
    default:  // thread notifications: nothing of the filter runs
      return 0;
  }
}
