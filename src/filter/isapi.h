// The ISAPI filter interface: the records, constants and entry points that a
// web server and a filter module share, as the interface publishes them.
// DWORD is a 32-bit unsigned integer and BOOL a 32-bit signed integer on
// every platform; records use natural C alignment. On Windows the calls use
// the stdcall convention; elsewhere the platform's default.
#pragma once

#include <cstdint>

#if defined(_WIN32)
// DWORD, BOOL, ULONG_PTR, WINAPI and the DLL_* notifications as Windows
// itself declares them.
#include <windows.h>

extern "C" {
#else
#define WINAPI

extern "C" {

typedef std::uint32_t DWORD;
typedef std::int32_t BOOL;
typedef std::uintptr_t ULONG_PTR;

// Library entry point notifications.
constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;
#endif

constexpr DWORD SF_MAX_FILTER_DESC_LEN = 257;

// Notification flags (HTTP_FILTER_VERSION::dwFlags) and notification types.
constexpr DWORD SF_NOTIFY_SECURE_PORT = 0x00000001;
constexpr DWORD SF_NOTIFY_NONSECURE_PORT = 0x00000002;
constexpr DWORD SF_NOTIFY_READ_RAW_DATA = 0x00008000;
constexpr DWORD SF_NOTIFY_PREPROC_HEADERS = 0x00004000;
constexpr DWORD SF_NOTIFY_AUTHENTICATION = 0x00002000;
constexpr DWORD SF_NOTIFY_URL_MAP = 0x00001000;
constexpr DWORD SF_NOTIFY_ACCESS_DENIED = 0x00000800;
constexpr DWORD SF_NOTIFY_SEND_RAW_DATA = 0x00000400;
constexpr DWORD SF_NOTIFY_LOG = 0x00000200;
constexpr DWORD SF_NOTIFY_END_OF_NET_SESSION = 0x00000100;
constexpr DWORD SF_NOTIFY_END_OF_REQUEST = 0x00000080;
constexpr DWORD SF_NOTIFY_SEND_RESPONSE = 0x00000040;
constexpr DWORD SF_NOTIFY_ORDER_HIGH = 0x00080000;
constexpr DWORD SF_NOTIFY_ORDER_MEDIUM = 0x00040000;
constexpr DWORD SF_NOTIFY_ORDER_LOW = 0x00020000;

// What HttpFilterProc tells the server to do next.
constexpr DWORD SF_STATUS_REQ_FINISHED = 0x08000000;
constexpr DWORD SF_STATUS_REQ_FINISHED_KEEP_CONN = 0x08000001;
constexpr DWORD SF_STATUS_REQ_NEXT_NOTIFICATION = 0x08000002;
constexpr DWORD SF_STATUS_REQ_HANDLED_NOTIFICATION = 0x08000003;
constexpr DWORD SF_STATUS_REQ_ERROR = 0x08000004;
constexpr DWORD SF_STATUS_REQ_READ_NEXT = 0x08000005;

struct HTTP_FILTER_VERSION {
  DWORD dwServerFilterVersion;
  DWORD dwFilterVersion;
  char lpszFilterDesc[SF_MAX_FILTER_DESC_LEN];
  DWORD dwFlags;
};

struct HTTP_FILTER_CONTEXT {
  DWORD cbSize;
  DWORD Revision;
  void* ServerContext;
  DWORD ulReserved;
  BOOL fIsSecurePort;
  void* pFilterContext;
  BOOL(WINAPI* GetServerVariable)
  (HTTP_FILTER_CONTEXT* pfc, char* lpszVariableName, void* lpvBuffer, DWORD* lpdwSize);
  BOOL(WINAPI* AddResponseHeaders)(HTTP_FILTER_CONTEXT* pfc, char* lpszHeaders, DWORD dwReserved);
  BOOL(WINAPI* WriteClient)
  (HTTP_FILTER_CONTEXT* pfc, void* Buffer, DWORD* lpdwBytes, DWORD dwReserved);
  void*(WINAPI* AllocMem)(HTTP_FILTER_CONTEXT* pfc, DWORD cbSize, DWORD dwReserved);
  BOOL(WINAPI* ServerSupportFunction)
  (HTTP_FILTER_CONTEXT* pfc, DWORD sfReq, void* pData, ULONG_PTR ul1, ULONG_PTR ul2);
};

struct HTTP_FILTER_PREPROC_HEADERS {
  // Copies the value of the header `lpszName` (with its trailing colon) and
  // a terminating zero into the buffer of *lpdwSize bytes; FALSE when the
  // header is absent or does not fit.
  BOOL(WINAPI* GetHeader)
  (HTTP_FILTER_CONTEXT* pfc, char* lpszName, void* lpvBuffer, DWORD* lpdwSize);
  BOOL(WINAPI* SetHeader)(HTTP_FILTER_CONTEXT* pfc, char* lpszName, char* lpszValue);
  BOOL(WINAPI* AddHeader)(HTTP_FILTER_CONTEXT* pfc, char* lpszName, char* lpszValue);
  DWORD HttpStatus;
  DWORD dwReserved;
};

// The filter module's exports.
typedef BOOL(WINAPI* PFN_GETFILTERVERSION)(HTTP_FILTER_VERSION* pVer);
typedef DWORD(WINAPI* PFN_HTTPFILTERPROC)(HTTP_FILTER_CONTEXT* pfc, DWORD notificationType,
                                          void* pvNotification);
typedef BOOL(WINAPI* PFN_TERMINATEFILTER)(DWORD dwFlags);
// The library entry point: (module handle, reason, reserved) -> BOOL.
typedef BOOL(WINAPI* PFN_DLLMAIN)(void* hinstDLL, DWORD fdwReason, void* lpvReserved);

}  // extern "C"
