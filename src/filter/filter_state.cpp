#include "filter/filter_state.h"

#include <cstdio>
#include <exception>

#include "filter/debug_log.h"
#include "filter/module_paths.h"
#include "foundation/errors.h"
#include "foundation/ini_file.h"
#include "foundation/no_destructor.h"
#include "platform/file_system.h"
#include "platform/local_clock.h"
#include "platform/module_file.h"

namespace marvoy {
namespace {

// A load that failed, with a message that names the file and the cause.
class EFilterLoadError : public Exception {
 public:
  using Exception::Exception;
};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Why `path` cannot serve as a capabilities file, judged after the database
// refused it with `error`.
std::string DescribeCapabilitiesFailure(const std::string& path, const std::exception& error) {
  std::string cause;
  if (path.empty()) {
    cause = "no capabilities file is named (the \"path\" key of [marvoy] is empty)";
  } else {
    switch (platform::KindOfPath(path)) {
      case platform::PathKind::Missing:
        cause = "the capabilities file " + Quoted(path) + " does not exist";
        break;
      case platform::PathKind::Directory:
        cause = "the capabilities file " + Quoted(path) + " is a directory, not a file";
        break;
      case platform::PathKind::Other:
        cause = "the capabilities file " + Quoted(path) + " is not a regular file";
        break;
      case platform::PathKind::RegularFile:
        if (dynamic_cast<const EFOpenError*>(&error) != nullptr) {
          cause = "the capabilities file " + Quoted(path) + " cannot be opened for reading";
        } else if (dynamic_cast<const EStringListError*>(&error) != nullptr) {
          TStringList sections;
          TIniFile(path).ListSections(sections);
          cause = "the capabilities file " + Quoted(path) + " lists " +
                  std::to_string(sections.Count()) +
                  " section(s); it needs at least four (a first section, DefaultProperties, "
                  "a group, the fallback \"*\")";
        } else {
          cause = "the capabilities file " + Quoted(path) + " could not be loaded";
        }
        break;
    }
  }
  return cause + " (" + error.what() + ")";
}

std::unique_ptr<TIniFile> OpenConfiguration(const std::string& path) {
  try {
    return std::make_unique<TIniFile>(path);
  } catch (const EFOpenError& error) {
    throw EFilterLoadError("the configuration file " + Quoted(path) +
                           " cannot be read (" + error.what() + ")");
  }
}

std::unique_ptr<TMarvoy> BuildDatabase(const std::string& capabilities_path) {
  try {
    return std::make_unique<TMarvoy>(capabilities_path);
  } catch (const Exception& error) {
    throw EFilterLoadError(DescribeCapabilitiesFailure(capabilities_path, error));
  }
}

}  // namespace

TFilterState& FilterState() {
  static NoDestructor<TFilterState> state;
  return state.get();
}

std::string GetModulePath() {
  return StripExtendedLengthPrefix(platform::ModuleFileName(FilterState().ModuleHandle));
}

void InitializeFilterModule() {
  TFilterState& state = FilterState();
  // A module image can outlive an unload; start from the empty state all
  // the same, so that nothing of an earlier load (its debug flag above all)
  // survives into this one.
  state.DebugFlag = false;
  state.TimeSeparator = platform::RegionalTimeSeparator();
  state.LogLock.Initialize();
  state.LookupLock.Initialize();
  state.ModuleDirectory = GetModulePath();
  auto config = OpenConfiguration(ReplaceExtension(state.ModuleDirectory, ".ini"));
  state.ModuleDirectory = DirectoryPart(state.ModuleDirectory);
  state.CapabilitiesPath =
      config->ReadValue("marvoy", "path", state.ModuleDirectory + "marvoy.ini");
  state.DebugFlag = config->ReadFlag("marvoy", "debug", false);
  state.LogPath = config->ReadValue("marvoy", "logpath", state.ModuleDirectory);
  state.Database = BuildDatabase(state.CapabilitiesPath);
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
  TFilterState& state = FilterState();
  TryWriteDebugLog("finalization ISAPI Filter!");  // the locks must go all the same
  state.LookupLock.Delete();
  state.LogLock.Delete();
  state.LogPath.clear();
  state.CapabilitiesPath.clear();
  state.ModuleDirectory.clear();
}

void ReleaseFilterState() {
  TFilterState& state = FilterState();
  state.Database.reset();
  state.FieldMap.reset();
  // The state itself is never destroyed, and the module's image may be
  // unmapped next: nothing it holds may keep memory on the heap.
  std::string().swap(state.LogPath);
  std::string().swap(state.CapabilitiesPath);
  std::string().swap(state.ModuleDirectory);
  // The log lock is gone: nothing may log until the next load.
  state.DebugFlag = false;
}

bool AttachFilterModule(void* module_handle) {
  TFilterState& state = FilterState();
  std::lock_guard<std::mutex> attach(state.AttachLock);
  if (state.AttachCount > 0) {
    // Another load of the same image in this process (a second site, a
    // server that loads its modules twice): it shares the state, which
    // requests may be using right now.
    ++state.AttachCount;
    return true;
  }
  state.ModuleHandle = module_handle;
  try {
    InitializeFilterModule();
    state.AttachCount = 1;
    state.Ready.store(true, std::memory_order_release);
    return true;
  } catch (const std::exception& error) {
    // A server's error stream is where an administrator looks first; the
    // debug log gets the same line when it is switched on.
    std::fprintf(stderr, "MARVOYFILTER: load failed: %s\n", error.what());
    TryWriteDebugLog(std::string("load failed: ") + error.what());
  } catch (...) {
    std::fprintf(stderr, "MARVOYFILTER: load failed\n");
    TryWriteDebugLog("load failed");
  }
  FinalizeFilterModule();
  ReleaseFilterState();
  return false;
}

void DetachFilterModule() {
  TFilterState& state = FilterState();
  std::lock_guard<std::mutex> attach(state.AttachLock);
  if (state.AttachCount == 0) return;
  if (--state.AttachCount > 0) return;
  state.Ready.store(false, std::memory_order_release);
  FinalizeFilterModule();
  ReleaseFilterState();
}

bool FilterIsReady() { return FilterState().Ready.load(std::memory_order_acquire); }

}  // namespace marvoy
