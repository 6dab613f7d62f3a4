// One request as an ISAPI server presents it to a filter: its own header
// table behind the HTTP_FILTER_CONTEXT and HTTP_FILTER_PREPROC_HEADERS
// records.
#pragma once

#include <string>
#include <vector>

#include "filter/isapi.h"
#include "hosts/isapi_host/filter_module.h"

namespace marvoy::host {

struct HeaderField {
  std::string name;  // without the colon
  std::string value;
  bool operator==(const HeaderField&) const = default;
};

class HostRequest {
 public:
  explicit HostRequest(std::vector<HeaderField> headers);
  HostRequest(const HostRequest&) = delete;
  HostRequest& operator=(const HostRequest&) = delete;

  // Sends one notification to the filter with this request's records.
  DWORD Notify(const FilterModule& filter, DWORD notification_type);

  // The header table: the request's headers, then those the filter added.
  const std::vector<HeaderField>& headers() const { return headers_; }
  // How often the filter asked for a header.
  int get_header_calls() const { return get_header_calls_; }

  // The value of the first header named `name` (case ignored), or null.
  const std::string* Find(const std::string& name) const;

 private:
  static HostRequest& Of(HTTP_FILTER_CONTEXT* context);
  // Header names come with their colon; it is not part of the table's names.
  static BOOL WINAPI GetHeader(HTTP_FILTER_CONTEXT* context, char* name, void* buffer, DWORD* size);
  static BOOL WINAPI SetHeader(HTTP_FILTER_CONTEXT* context, char* name, char* value);
  static BOOL WINAPI AddHeader(HTTP_FILTER_CONTEXT* context, char* name, char* value);

  std::vector<HeaderField> headers_;
  int get_header_calls_ = 0;
  HTTP_FILTER_CONTEXT context_{};
  HTTP_FILTER_PREPROC_HEADERS preproc_headers_{};
};

}  // namespace marvoy::host
