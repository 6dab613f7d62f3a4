// The filter's process-wide state and the module's load and unload.
//
// Initialisation runs once, on the loading thread, before the server can
// call any export; finalisation once, after its last call. In between
// nothing here is written, which is what lets request threads read the
// field map, the debug flag and the log path without a lock. The database
// is used only under the lookup lock: a lookup records its caller's list
// inside it.
#pragma once

#include <memory>
#include <string>

#include "database/capabilities.h"
#include "foundation/string_list.h"
#include "platform/critical_section.h"

namespace marvoy {

struct TFilterState {
  platform::TCriticalSection LogLock;
  platform::TCriticalSection LookupLock;
  std::unique_ptr<TMarvoy> Database;
  // header name=property name, in configuration order.
  std::unique_ptr<TStringList> FieldMap;
  bool DebugFlag = false;
  std::string LogPath;
  std::string CapabilitiesPath;
  std::string ModuleDirectory;
  char TimeSeparator = ':';
  // What the loader handed the entry point; locates the module's own file.
  void* ModuleHandle = nullptr;
  // Set once the module has been finalised, so that it is finalised once.
  bool ShutDown = false;
};

extern TFilterState FilterState;

// Creates the locks, reads the configuration file beside the module (its
// own path with the extension ".ini"), builds the database and the field
// map, and logs its start. An error in any step leaves here at once: the
// steps done stay done, and the caller runs FinalizeFilterModule.
void InitializeFilterModule();

// Logs the last line and deletes both locks. The database and the field map
// stay until ReleaseFilterState.
void FinalizeFilterModule();

// Frees what initialisation built, as the runtime does when the module's
// memory goes; the module can then be loaded afresh in the same process.
void ReleaseFilterState();

// The module's own file path, without an extended-length prefix.
std::string GetModulePath();

}  // namespace marvoy
