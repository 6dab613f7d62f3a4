/*
 * Loads and registers the module on construction and keeps its GetFilterVersion record. Each
 * request gets only the notifications whose flags the filter set. Stop terminates and unloads
 * once; afterwards filter_ is empty and later Stop calls return at once.
 */
#include "hosts/isapi_host/in_process_server.h"

namespace marvoy::host {

InProcessServer::InProcessServer(const std::string& module_path)
    : filter_(FilterModule::Load(module_path)) {
  registration_.dwServerFilterVersion = 0x70000;
  if (filter_->GetFilterVersion(&registration_) == 0) {
    filter_->Unload();
    throw FilterLoadError("filter module \"" + module_path + "\" refused to register");
  }
}

InProcessServer::~InProcessServer() { Stop(); }

std::vector<HeaderField> InProcessServer::HandleRequest(std::vector<HeaderField> headers) const {
  HostRequest request(std::move(headers));
  if (registration_.dwFlags & SF_NOTIFY_PREPROC_HEADERS) {
    request.Notify(*filter_, SF_NOTIFY_PREPROC_HEADERS);
  }
  // SF_NOTIFY_LOG gets null data, since Notify fills records only for the header notification.
  if (registration_.dwFlags & SF_NOTIFY_LOG) request.Notify(*filter_, SF_NOTIFY_LOG);
  return request.headers();
}

void InProcessServer::Stop() {
  if (!filter_) return;
  filter_->TerminateFilter(0);
  filter_->Unload();
  filter_.reset();
}

}  // namespace marvoy::host
