#include "filter/filter_state.h"

#include "filter/debug_log.h"
#include "filter/module_paths.h"
#include "foundation/ini_file.h"
#include "platform/local_clock.h"
#include "platform/module_file.h"

namespace marvoy {

TFilterState FilterState;

std::string GetModulePath() {
  return StripExtendedLengthPrefix(platform::ModuleFileName(FilterState.ModuleHandle));
}

void InitializeFilterModule() {
  TFilterState& state = FilterState;
  // A module image can outlive an unload; start from the empty state all
  // the same, so that nothing of an earlier load (its debug flag above all)
  // survives into this one.
  state.ShutDown = false;
  state.DebugFlag = false;
  state.TimeSeparator = platform::RegionalTimeSeparator();
  state.LogLock.Initialize();
  state.LookupLock.Initialize();
  state.ModuleDirectory = GetModulePath();
  auto config = std::make_unique<TIniFile>(ReplaceExtension(state.ModuleDirectory, ".ini"));
  state.ModuleDirectory = DirectoryPart(state.ModuleDirectory);
  state.CapabilitiesPath =
      config->ReadValue("marvoy", "path", state.ModuleDirectory + "marvoy.ini");
  state.DebugFlag = config->ReadFlag("marvoy", "debug", false);
  state.LogPath = config->ReadValue("marvoy", "logpath", state.ModuleDirectory);
  state.Database = std::make_unique<TMarvoy>(state.CapabilitiesPath);
  state.FieldMap = std::make_unique<TStringList>();
  config->ListSectionLines("fields", *state.FieldMap);
  config.reset();
  WriteDebugLog("initialization ISAPI Filter!");
  // The module is only ever loaded as a library, into a process whose
  // runtime is ready for calls from several threads.
  WriteDebugLog("is library");
  WriteDebugLog("is multithreaded");
}

void FinalizeFilterModule() {
  TFilterState& state = FilterState;
  try {
    WriteDebugLog("finalization ISAPI Filter!");
  } catch (...) {
    // Out of memory at unload: the locks must go all the same.
  }
  state.LookupLock.Delete();
  state.LogLock.Delete();
  state.LogPath.clear();
  state.CapabilitiesPath.clear();
  state.ModuleDirectory.clear();
  state.ShutDown = true;
}

void ReleaseFilterState() {
  FilterState.Database.reset();
  FilterState.FieldMap.reset();
}

}  // namespace marvoy
