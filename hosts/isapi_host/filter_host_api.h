/* The host loader as C functions, for web-server adapters written in C (an
 * Apache module is built by apxs, which compiles C only). One loaded filter
 * module behind an opaque handle; the ISAPI records of a request are built
 * here from two header callbacks that the adapter provides. */
#ifndef MARVOY_HOSTS_ISAPI_HOST_FILTER_HOST_API_H_
#define MARVOY_HOSTS_ISAPI_HOST_FILTER_HOST_API_H_

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct IsapiFilter IsapiFilter;

/* A request's headers as the adapter keeps them. Names come without the
 * colon that ISAPI puts behind them. */
typedef struct IsapiHeaderAccess {
  /* The value of the first header `name` (letter case ignored), or NULL. */
  const char* (*get_header)(void* request, const char* name);
  /* Replaces every header `name` by one with this value, or removes them
   * when the value is empty; nonzero on success. */
  int (*set_header)(void* request, const char* name, const char* value);
  /* Adds a header; nonzero when it was added. */
  int (*add_header)(void* request, const char* name, const char* value);
} IsapiHeaderAccess;

/* Loads the module (entry point attach), then registers it
 * (GetFilterVersion). NULL when it does not load or refuses to register,
 * with one line in `reason` naming the file and why, the module's own
 * message included where it printed one. */
IsapiFilter* isapi_filter_load(const char* module_path, char* reason, size_t reason_size);

/* Nonzero when the filter asked for the pre-processing-headers notification. */
int isapi_filter_wants_preproc_headers(const IsapiFilter* filter);

/* Sends SF_NOTIFY_PREPROC_HEADERS for one request. Zero when the filter
 * answered SF_STATUS_REQ_ERROR, and the request should end in an error;
 * nonzero on every other answer, and the request goes on. Safe from any
 * number of threads at once; the callbacks run inside this call. */
int isapi_filter_preproc_headers(const IsapiFilter* filter,
                                           const IsapiHeaderAccess* access, void* request);

/* TerminateFilter, then the entry point detach and the unload.
 * REQUIRES: no request is in the filter and none will enter it again. */
void isapi_filter_unload(IsapiFilter* filter);

#ifdef __cplusplus
}
#endif

#endif
