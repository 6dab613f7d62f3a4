// The filter's process-wide state and the module's load and unload.
//
// Initialisation runs once, on the loading thread, before the server can
// call any export; finalisation once, after its last call. In between
// nothing here is written, which is what lets request threads read the
// field map, the debug flag and the log path without a lock. The database
// is used only under the lookup lock: a lookup records its caller's list
// inside it.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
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

  // Loads of the module in this process that have not been undone; the
  // first initialises, the last finalises. Written only under AttachLock.
  int AttachCount = 0;
  std::mutex AttachLock;
  // True from a completed initialisation to the start of finalisation; the
  // exports touch nothing else while it is false.
  std::atomic<bool> Ready{false};
};

// The process's one filter state. It is never destroyed: exit-time
// destructors would tear it down under request threads that are still
// running. What it owns is released on the last detach.
TFilterState& FilterState();

// The loader's load notification. The first attach in the process runs
// InitializeFilterModule; on failure it finalises, releases what was built,
// reports the reason on standard error and returns false. A later attach
// shares the state of the first and always succeeds.
bool AttachFilterModule(void* module_handle);

// The loader's unload notification. The last detach of the process runs
// FinalizeFilterModule and releases the state; a detach without a
// matching attach (after a failed one, say) does nothing.
// REQUIRES: no export of the module is running or will run for this load.
void DetachFilterModule();

// True while the filter state may be used by the exports.
bool FilterIsReady();

// Creates the locks, reads the configuration file beside the module (its
// own path with the extension ".ini"), builds the database and the field
// map, and logs its start. An error in any step leaves here at once: the
// steps done stay done, and the caller runs FinalizeFilterModule. A file
// that cannot serve raises an error whose message names the file and what
// is wrong with it, followed by the error's own message.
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
