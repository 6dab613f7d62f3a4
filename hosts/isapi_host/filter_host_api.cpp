/*
 * Keeps one loaded filter module behind a C handle. isapi_filter_load loads and registers it, and
 * keeps the flags from GetFilterVersion for isapi_filter_wants_preproc_headers.
 * isapi_filter_preproc_headers builds the ISAPI context and header records for each call. Their
 * callbacks reach the adapter's IsapiHeaderAccess through the RequestAccess that ServerContext
 * points to, and drop the trailing colon from ISAPI names first. isapi_filter_unload terminates,
 * unloads and frees the handle.
 */
#include "hosts/isapi_host/filter_host_api.h"

#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "hosts/isapi_host/filter_module.h"

// The handle's contents: the loaded module and the version record it filled in at registration,
// whose dwFlags name the notifications it wants.
struct IsapiFilter {
  std::unique_ptr<marvoy::host::FilterModule> module;
  HTTP_FILTER_VERSION registration{};
};

namespace {

// What HTTP_FILTER_CONTEXT::ServerContext points to for one notification.
struct RequestAccess {
  const IsapiHeaderAccess* access;
  void* request;
};

// The RequestAccess lives on the stack of isapi_filter_preproc_headers, so this reference is valid
// only during that call.
RequestAccess& Of(HTTP_FILTER_CONTEXT* context) {
  return *static_cast<RequestAccess*>(context->ServerContext);
}

// "Host:" becomes "Host"; a null name becomes empty, and a name without a colon passes unchanged.
std::string WithoutColon(const char* name) {
  std::string text = name != nullptr ? name : "";
  if (!text.empty() && text.back() == ':') text.pop_back();
  return text;
}

// The callbacks answer FALSE rather than let a failure unwind through the
// filter module.
BOOL WINAPI GetHeader(HTTP_FILTER_CONTEXT* context, char* name, void* buffer, DWORD* size) try {
  RequestAccess& request = Of(context);
  const char* value = request.access->get_header(request.request, WithoutColon(name).c_str());
  // A missing header or a null size answers FALSE and leaves the buffer untouched.
  if (value == nullptr || size == nullptr) return 0;
  const std::size_t needed = std::strlen(value) + 1;
  // needed counts the terminating NUL: for "abc" it is 4, so a 3-byte buffer fails and *size
  // becomes 4 for a retry.
  if (needed > *size) {
    *size = static_cast<DWORD>(needed);  // what it would take
    return 0;
  }
  std::memcpy(buffer, value, needed);
  *size = static_cast<DWORD>(needed);
  return 1;
} catch (...) {
  return 0;
}

BOOL WINAPI SetHeader(HTTP_FILTER_CONTEXT* context, char* name, char* value) try {
  RequestAccess& request = Of(context);
  // A null value goes on as empty, which IsapiHeaderAccess's contract treats as removing every
  // header of that name.
  return request.access->set_header(request.request, WithoutColon(name).c_str(),
                                    value != nullptr ? value : "") != 0;
} catch (...) {
  return 0;
}

BOOL WINAPI AddHeader(HTTP_FILTER_CONTEXT* context, char* name, char* value) try {
  RequestAccess& request = Of(context);
  return request.access->add_header(request.request, WithoutColon(name).c_str(),
                                    value != nullptr ? value : "") != 0;
} catch (...) {
  return 0;
}

// Copies at most out_size - 1 bytes and always terminates: "hello" into 4 bytes gives "hel". A
// null or zero-size buffer is left alone.
void Copy(const std::string& text, char* out, std::size_t out_size) {
  if (out == nullptr || out_size == 0) return;
  const std::size_t n = text.size() < out_size - 1 ? text.size() : out_size - 1;
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

}  // namespace

extern "C" IsapiFilter* isapi_filter_load(const char* module_path, char* reason,
                                          std::size_t reason_size) {
  // Clears reason first, so a successful load leaves it empty.
  Copy("", reason, reason_size);
  try {
    auto filter = std::make_unique<IsapiFilter>();
    filter->module =
        marvoy::host::FilterModule::Load(module_path, marvoy::host::AttachReason::kInLoadError);
    filter->registration.dwServerFilterVersion = 0x70000;
    // After this explicit Unload, the destructor's Unload finds no handle and does nothing.
    if (filter->module->GetFilterVersion(&filter->registration) == 0) {
      filter->module->Unload();
      Copy(std::string("filter module \"") + module_path + "\" refused to register", reason,
           reason_size);
      return nullptr;
    }
    // The caller owns the handle from here and gives it back through isapi_filter_unload.
    return filter.release();
  } catch (const std::exception& error) {
    Copy(error.what(), reason, reason_size);
  } catch (...) {
    Copy(std::string("filter module \"") + module_path + "\" did not load", reason, reason_size);
  }
  return nullptr;
}

extern "C" int isapi_filter_wants_preproc_headers(const IsapiFilter* filter) {
  return (filter->registration.dwFlags & SF_NOTIFY_PREPROC_HEADERS) != 0;
}

extern "C" int isapi_filter_preproc_headers(const IsapiFilter* filter,
                                            const IsapiHeaderAccess* access, void* request) {
  // Every record lives on this call's stack, so concurrent calls share only the filter.
  RequestAccess request_access{access, request};
  HTTP_FILTER_CONTEXT context{};
  context.cbSize = sizeof context;
  context.Revision = 7;
  context.ServerContext = &request_access;
  HTTP_FILTER_PREPROC_HEADERS headers{};
  headers.GetHeader = &GetHeader;
  headers.SetHeader = &SetHeader;
  headers.AddHeader = &AddHeader;
  // The filter cannot have answered the request itself: this host offers
  // no WriteClient. Only an error answer changes what the server does.
  return filter->module->HttpFilterProc(&context, SF_NOTIFY_PREPROC_HEADERS, &headers) !=
         SF_STATUS_REQ_ERROR;
}

extern "C" void isapi_filter_unload(IsapiFilter* filter) {
  // A null handle, as a failed load returns, is a no-op.
  if (filter == nullptr) return;
  // TerminateFilter must come first: Unload sends the detach and closes the library, after which
  // no export can be called.
  filter->module->TerminateFilter(0);
  filter->module->Unload();
  delete filter;
}
