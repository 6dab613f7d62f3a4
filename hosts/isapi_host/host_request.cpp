/*
 * Holds one request's header table with the ISAPI context and preproc-headers records. The
 * constructor points ServerContext back at this object and the records' callbacks at static
 * members. Notify hands the records to the filter, and each callback recovers the HostRequest from
 * the context. Names match case-insensitively after the trailing colon is dropped. Headers the
 * filter adds go to the end of the table.
 */
#include "hosts/isapi_host/host_request.h"

#include <strings.h>

#include <cstring>

namespace marvoy::host {
namespace {

std::string WithoutColon(const char* name) {
  std::string text = name != nullptr ? name : "";
  if (!text.empty() && text.back() == ':') text.pop_back();
  return text;
}

}  // namespace

HostRequest::HostRequest(std::vector<HeaderField> headers) : headers_(std::move(headers)) {
  context_.cbSize = sizeof context_;
  context_.Revision = 7;
  // The context points at this object, which is why copying is deleted.
  context_.ServerContext = this;
  preproc_headers_.GetHeader = &HostRequest::GetHeader;
  preproc_headers_.SetHeader = &HostRequest::SetHeader;
  preproc_headers_.AddHeader = &HostRequest::AddHeader;
}

DWORD HostRequest::Notify(const FilterModule& filter, DWORD notification_type) {
  // Only the header notification carries records that this host fills in.
  void* data = notification_type == SF_NOTIFY_PREPROC_HEADERS ? &preproc_headers_ : nullptr;
  return filter.HttpFilterProc(&context_, notification_type, data);
}

const std::string* HostRequest::Find(const std::string& name) const {
  for (const HeaderField& field : headers_) {
    // Comparing sizes first skips strcasecmp for names of different length.
    if (field.name.size() == name.size() && strcasecmp(field.name.c_str(), name.c_str()) == 0) {
      return &field.value;
    }
  }
  return nullptr;
}

HostRequest& HostRequest::Of(HTTP_FILTER_CONTEXT* context) {
  return *static_cast<HostRequest*>(context->ServerContext);
}

BOOL WINAPI HostRequest::GetHeader(HTTP_FILTER_CONTEXT* context, char* name, void* buffer,
                                   DWORD* size) {
  HostRequest& request = Of(context);
  // Counts every call, including ones that find nothing or whose buffer is too small.
  ++request.get_header_calls_;
  const std::string* value = request.Find(WithoutColon(name));
  if (value == nullptr) return 0;
  // For value "abc" a 3-byte buffer fails and *size becomes 4.
  if (value->size() + 1 > *size) {
    *size = static_cast<DWORD>(value->size() + 1);  // what it would take
    return 0;
  }
  std::memcpy(buffer, value->c_str(), value->size() + 1);
  *size = static_cast<DWORD>(value->size() + 1);
  return 1;
}

BOOL WINAPI HostRequest::SetHeader(HTTP_FILTER_CONTEXT* context, char* name, char* value) {
  HostRequest& request = Of(context);
  const std::string key = WithoutColon(name);
  for (HeaderField& field : request.headers_) {
    // Only the first matching field is replaced; later ones of that name stay. With no match, the
    // header is appended.
    if (strcasecmp(field.name.c_str(), key.c_str()) == 0) {
      field.value = value;
      return 1;
    }
  }
  request.headers_.push_back({key, value});
  return 1;
}

BOOL WINAPI HostRequest::AddHeader(HTTP_FILTER_CONTEXT* context, char* name, char* value) {
  // Duplicates are kept: adding a name already present appends a second field.
  Of(context).headers_.push_back({WithoutColon(name), value != nullptr ? value : ""});
  return 1;
}

}  // namespace marvoy::host
