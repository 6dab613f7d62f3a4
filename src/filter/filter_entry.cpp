#include "filter/filter_entry.h"

#include <cstring>
#include <memory>
#include <stdexcept>

#include "filter/debug_log.h"
#include "filter/filter_state.h"
#include "platform/critical_section.h"

namespace marvoy {
namespace {

constexpr DWORD kFilterVersion = 0x70000;  // ISAPI 7.0
constexpr DWORD kNotifications = SF_NOTIFY_PREPROC_HEADERS | SF_NOTIFY_LOG;
constexpr std::size_t kHeaderBufferSize = 4097;

// The description is copied whole, zero bytes included.
struct FilterDescription {
  char text[SF_MAX_FILTER_DESC_LEN] = "Marvoy ISAPI Filter";
};
constexpr FilterDescription kDescription{};

// The server's interface takes non-const strings it does not change.
char* ServerText(const std::string& text) { return const_cast<char*>(text.c_str()); }

}  // namespace

std::string GetHeaderValue(const FilterRequest& request, const std::string& name) {
  try {
    if (request.headers == nullptr || request.headers->GetHeader == nullptr) {
      throw std::invalid_argument("the server offers no GetHeader");
    }
    char buffer[kHeaderBufferSize] = {};
    DWORD size = kHeaderBufferSize;
    if (request.headers->GetHeader(request.context, ServerText(name), buffer, &size) == 0) {
      return {};
    }
    return std::string(buffer, ::strnlen(buffer, kHeaderBufferSize));
  } catch (...) {
    TryWriteDebugLog("GetHeaderValue Error");
    return {};
  }
}

void AddHeaderValue(const FilterRequest& request, const std::string& name,
                    const std::string& value) {
  try {
    if (request.headers == nullptr || request.headers->AddHeader == nullptr) {
      throw std::invalid_argument("the server offers no AddHeader");
    }
    request.headers->AddHeader(request.context, ServerText(name), ServerText(value));
  } catch (...) {
    TryWriteDebugLog("AddHeaderValue Error");
  }
}

DWORD HandlePreprocHeaders(const FilterRequest& request) {
  const DWORD result = SF_STATUS_REQ_NEXT_NOTIFICATION;
  const std::string user_agent = GetHeaderValue(request, "User-Agent:");
  WriteDebugLog("User-Agent: " + user_agent);

  auto properties = std::make_unique<TStringList>();
  {
    platform::CriticalSectionGuard lookup_lock(FilterState().LookupLock);
    FilterState().Database->Lookup(user_agent, properties.get());
  }

  const TStringList& field_map = *FilterState().FieldMap;
  const int fields = field_map.Count();
  for (int i = 0; i < fields; ++i) {
    const std::string header = field_map.NameAt(i);
    const std::string value = properties->ValueOf(field_map.ValueAt(i));
    WriteDebugLog("add header(" + header + ": " + value + ")");
    AddHeaderValue(request, header + ":", value);
  }
  return result;
}

}  // namespace marvoy

extern "C" {

BOOL WINAPI GetFilterVersion(HTTP_FILTER_VERSION* version) {
  // A host that did not attach the module, or whose attach failed, gets no
  // registration: there is no database to serve requests with.
  if (!marvoy::FilterIsReady() || version == nullptr) return 0;
  marvoy::TryWriteDebugLog("GetFilterVersion: ISAPI Filter is running!");
  version->dwFilterVersion = marvoy::kFilterVersion;
  std::memcpy(version->lpszFilterDesc, marvoy::kDescription.text, SF_MAX_FILTER_DESC_LEN);
  version->dwFlags = marvoy::kNotifications;
  return static_cast<BOOL>(0xFFFFFFFF);
}

DWORD WINAPI HttpFilterProc(HTTP_FILTER_CONTEXT* context, DWORD notification_type,
                            void* notification) {
  if (notification_type != SF_NOTIFY_PREPROC_HEADERS) return SF_STATUS_REQ_NEXT_NOTIFICATION;
  // Outside a load the request passes untouched.
  if (!marvoy::FilterIsReady()) return SF_STATUS_REQ_NEXT_NOTIFICATION;
  try {
    return marvoy::HandlePreprocHeaders(
        {context, static_cast<HTTP_FILTER_PREPROC_HEADERS*>(notification)});
  } catch (...) {
    // The property list and the lookup lock were released on the way out;
    // the request goes on with the headers added so far.
    marvoy::TryWriteDebugLog("HttpFilterProc Error");
    return SF_STATUS_REQ_NEXT_NOTIFICATION;
  }
}

BOOL WINAPI TerminateFilter(DWORD /*flags*/) {
  // Outside a load the log lock does not exist; there is nothing to log.
  if (marvoy::FilterIsReady()) marvoy::TryWriteDebugLog("TerminateFilter: ISAPI Filter terminating...");
  return 1;
}

}  // extern "C"
