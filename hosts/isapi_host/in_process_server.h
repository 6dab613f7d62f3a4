// A minimal ISAPI server inside this process: loads a filter module,
// registers it, runs requests through the notifications it asked for, and
// terminates and unloads it. Requests may come from any number of threads.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "hosts/isapi_host/filter_module.h"
#include "hosts/isapi_host/host_request.h"

namespace marvoy::host {

class InProcessServer {
 public:
  // Loads the module and calls GetFilterVersion. Raises FilterLoadError when
  // the module does not load or refuses to register.
  explicit InProcessServer(const std::string& module_path);
  ~InProcessServer();  // Stop()
  InProcessServer(const InProcessServer&) = delete;
  InProcessServer& operator=(const InProcessServer&) = delete;

  const HTTP_FILTER_VERSION& registration() const { return registration_; }
  const FilterModule& filter() const { return *filter_; }

  // The request's headers after the filter has seen them (the request's
  // own first, then the ones it added).
  std::vector<HeaderField> HandleRequest(std::vector<HeaderField> headers) const;

  // TerminateFilter, then unload. REQUIRES: no request is running.
  void Stop();

 private:
  std::unique_ptr<FilterModule> filter_;
  HTTP_FILTER_VERSION registration_{};
};

}  // namespace marvoy::host
