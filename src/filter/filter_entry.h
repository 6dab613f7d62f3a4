// The module's face towards the web server: the three ISAPI exports and
// the handling of one request's headers.
//
// Nothing thrown inside the module crosses an export: a failure is
// contained where it happens, and every HttpFilterProc call tells the
// server to go on with the request, untouched where the failure struck.
#pragma once

#include <string>

#include "filter/isapi.h"

#if defined(_WIN32)
#define MARVOY_EXPORT
#else
#define MARVOY_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
// Registers for the pre-processing-headers and log notifications.
MARVOY_EXPORT BOOL WINAPI GetFilterVersion(HTTP_FILTER_VERSION* version);
// Adds one header per field-map entry on SF_NOTIFY_PREPROC_HEADERS;
// passes every other notification on. Always SF_STATUS_REQ_NEXT_NOTIFICATION.
MARVOY_EXPORT DWORD WINAPI HttpFilterProc(HTTP_FILTER_CONTEXT* context, DWORD notification_type,
                                          void* notification);
// Only logs; the module's resources go when it is unloaded.
MARVOY_EXPORT BOOL WINAPI TerminateFilter(DWORD flags);
}

namespace marvoy {

// The header access of the request being handled.
struct FilterRequest {
  HTTP_FILTER_CONTEXT* context;
  HTTP_FILTER_PREPROC_HEADERS* headers;
};

// Reads the User-Agent, looks it up under the lookup lock and adds the
// configured headers. Returns SF_STATUS_REQ_NEXT_NOTIFICATION.
DWORD HandlePreprocHeaders(const FilterRequest& request);

// The header's value as the server gives it into a 4097-byte buffer; empty
// when the server refuses (absent, or too long with its terminating zero)
// or the call fails, which is logged as "GetHeaderValue Error".
std::string GetHeaderValue(const FilterRequest& request, const std::string& name);

// Adds a request header through the server. The server's answer is not
// checked; a failing call is logged as "AddHeaderValue Error".
void AddHeaderValue(const FilterRequest& request, const std::string& name,
                    const std::string& value);

}  // namespace marvoy
