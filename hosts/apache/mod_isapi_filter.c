/* mod_isapi_filter: puts an ISAPI filter module (a Linux build, such as
 * MARVOYFILTER.so) into Apache httpd 2.4.
 *
 *   LoadModule isapi_filter_module .../mod_isapi_filter.so
 *   IsapiFilter /opt/marvoy/MARVOYFILTER.so
 *   IsapiFilterLoad parent|child          (default parent)
 *
 * The filter is loaded with the project's host loader (entry point attach,
 * GetFilterVersion) and sees every request at post_read_request, the point
 * where the request headers have been read: SF_NOTIFY_PREPROC_HEADERS, with
 * GetHeader reading and AddHeader adding to r->headers_in. A filter that does
 * not load stops the server from starting, with one line in the error log.
 *
 * Where it is loaded: by default in the parent after the configuration is
 * read, before the children are forked, so that all children share its
 * pages; with "child", every child loads its own copy. The process that
 * loaded it runs TerminateFilter and the detach when its pool goes: the
 * parent at every restart and at stop, a child when it exits. */
#include <string.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

/* httpd.h declares what the other headers use. */
#include "httpd.h"

#include "apr_lib.h"
#include "apr_strings.h"
#include "apr_tables.h"
#include "http_config.h"
#include "http_core.h"
#include "http_log.h"
#include "http_protocol.h"
#include "http_request.h"

#include "hosts/isapi_host/filter_host_api.h"

module AP_MODULE_DECLARE_DATA isapi_filter_module;
APLOG_USE_MODULE(isapi_filter);

typedef enum { LOAD_IN_PARENT, LOAD_IN_CHILD } load_place;

typedef struct {
  const char *path; /* IsapiFilter; NULL when not configured */
  load_place place; /* IsapiFilterLoad */
} isapi_filter_config;

/* The filter of this process, for the requests. Set while the loading
 * process's pool lives; inherited by the children in the parent mode. */
static IsapiFilter *active_filter;
/* Set in a child whose own load failed (the files changed after the parent
 * tried them): its requests fail rather than pass unfiltered, since a
 * client could then forge the filter's headers. */
static int filter_missing;

typedef struct {
  IsapiFilter *filter;
  const char *path;
  server_rec *server; /* lives in the configuration pool, as long as this */
  pid_t loader;       /* only the process that loaded it unloads it */
} loaded_filter;

/* One request as the filter sees it. */
typedef struct {
  request_rec *r;
  /* The names the filter has added or set so far, as written; their
   * client copies are gone. */
  apr_array_header_t *added;
} filter_request;

static void *create_server_config(apr_pool_t *pool, server_rec *s) {
  isapi_filter_config *config = apr_pcalloc(pool, sizeof *config);
  (void)s;
  config->place = LOAD_IN_PARENT;
  return config;
}

static isapi_filter_config *config_of(const server_rec *s) {
  return ap_get_module_config(s->module_config, &isapi_filter_module);
}

static const char *set_filter_path(cmd_parms *cmd, void *dir_config, const char *path) {
  isapi_filter_config *config = config_of(cmd->server);
  const char *context_error = ap_check_cmd_context(cmd, GLOBAL_ONLY);
  (void)dir_config;
  if (context_error != NULL) return context_error;
  if (config->path != NULL) return "IsapiFilter: only one filter module can be named";
  config->path = ap_server_root_relative(cmd->pool, path);
  if (config->path == NULL) return apr_pstrcat(cmd->pool, "IsapiFilter: invalid path ", path, NULL);
  return NULL;
}

static const char *set_load_place(cmd_parms *cmd, void *dir_config, const char *place) {
  isapi_filter_config *config = config_of(cmd->server);
  const char *context_error = ap_check_cmd_context(cmd, GLOBAL_ONLY);
  (void)dir_config;
  if (context_error != NULL) return context_error;
  if (strcasecmp(place, "parent") == 0) {
    config->place = LOAD_IN_PARENT;
  } else if (strcasecmp(place, "child") == 0) {
    config->place = LOAD_IN_CHILD;
  } else {
    return "IsapiFilterLoad: parent or child";
  }
  return NULL;
}

static apr_status_t unload_filter(void *data) {
  loaded_filter *loaded = data;
  /* A process forked from the loader (a CGI daemon, say) has a copy of the
   * pool but did not load the filter: it must not terminate it. */
  if (loaded->loader != getpid()) return APR_SUCCESS;
  if (active_filter == loaded->filter) active_filter = NULL;
  isapi_filter_unload(loaded->filter);
  ap_log_error(APLOG_MARK, APLOG_INFO, 0, loaded->server, "IsapiFilter: unloaded %s in process %ld",
               loaded->path, (long)loaded->loader);
  return APR_SUCCESS;
}

/* Loads the filter for as long as `pool` lives; NULL and one line in the
 * error log when it does not load. */
static IsapiFilter *load_filter(apr_pool_t *pool, server_rec *s, const char *path) {
  char reason[2048];
  loaded_filter *loaded;
  IsapiFilter *filter = isapi_filter_load(path, reason, sizeof reason);
  if (filter == NULL) {
    ap_log_error(APLOG_MARK, APLOG_EMERG, 0, s, "IsapiFilter: %s", reason);
    return NULL;
  }
  loaded = apr_palloc(pool, sizeof *loaded);
  loaded->filter = filter;
  loaded->path = path;
  loaded->server = s;
  loaded->loader = getpid();
  /* Nothing to do for a child that execs: it has no use of the filter. */
  apr_pool_cleanup_register(pool, loaded, unload_filter, apr_pool_cleanup_null);
  ap_log_error(APLOG_MARK, APLOG_INFO, 0, s, "IsapiFilter: loaded %s in process %ld", path,
               (long)loaded->loader);
  return filter;
}

/* Loads and unloads the filter, to know that it loads; nonzero when it did.
 * The memory it took goes back to the system, so that children forked
 * later do not start with the parent's freed heap. */
static int try_filter(server_rec *s, const char *path) {
  apr_pool_t *pool;
  IsapiFilter *filter;
  if (apr_pool_create(&pool, NULL) != APR_SUCCESS) return 0;
  filter = load_filter(pool, s, path);
  apr_pool_destroy(pool);
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
  return filter != NULL;
}

/* Configuration test (apachectl configtest) stops before post_config: the
 * filter is tried here, so that a filter that cannot load fails the test. */
static int check_config(apr_pool_t *pconf, apr_pool_t *plog, apr_pool_t *ptemp, server_rec *s) {
  const isapi_filter_config *config = config_of(s);
  (void)pconf;
  (void)plog;
  (void)ptemp;
  if (config->path == NULL || ap_state_query(AP_SQ_RUN_MODE) != AP_SQ_RM_CONFIG_TEST) return OK;
  return try_filter(s, config->path) ? OK : HTTP_INTERNAL_SERVER_ERROR;
}

/* Runs in the parent, after the error log is open and before the children
 * are forked: at start (twice: Apache reads its configuration twice) and at
 * every restart, after the previous generation's pool, and with it the
 * previous filter, is gone. A changed filter configuration or capabilities
 * file therefore takes effect at a graceful restart. */
static int post_config(apr_pool_t *pconf, apr_pool_t *plog, apr_pool_t *ptemp, server_rec *s) {
  const isapi_filter_config *config = config_of(s);
  (void)plog;
  (void)ptemp;
  active_filter = NULL;
  if (config->path == NULL) return OK;
  if (config->place == LOAD_IN_CHILD) {
    /* Tried in the parent even when the children load their own copy: a
     * filter that cannot load must stop the start, not every child. */
    return try_filter(s, config->path) ? OK : HTTP_INTERNAL_SERVER_ERROR;
  }
  active_filter = load_filter(pconf, s, config->path);
  return active_filter != NULL ? OK : HTTP_INTERNAL_SERVER_ERROR;
}

static void child_init(apr_pool_t *pchild, server_rec *s) {
  const isapi_filter_config *config = config_of(s);
  if (config->path == NULL || config->place != LOAD_IN_CHILD) return;
  active_filter = load_filter(pchild, s, config->path);
  filter_missing = active_filter == NULL;
}

/* Header names equal for the applications behind the server: letter case
 * ignored, and "_" the same as "-" (CGI and many frameworks map both to
 * one variable). */
static int same_header_name(const char *a, const char *b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    char x = *a == '_' ? '-' : *a;
    char y = *b == '_' ? '-' : *b;
    if (apr_tolower(x) != apr_tolower(y)) return 0;
  }
  return *a == *b;
}

static int was_added(const filter_request *request, const char *name) {
  const char **names = (const char **)request->added->elts;
  int i;
  for (i = 0; i < request->added->nelts; ++i) {
    if (same_header_name(names[i], name)) return 1;
  }
  return 0;
}

/* Removes every header of this name in any spelling. */
static void remove_header(apr_table_t *headers, const char *name) {
  int found;
  do {
    const apr_array_header_t *entries = apr_table_elts(headers);
    const apr_table_entry_t *entry = (const apr_table_entry_t *)entries->elts;
    int i;
    found = 0;
    for (i = 0; i < entries->nelts && !found; ++i) {
      if (entry[i].key != NULL && same_header_name(entry[i].key, name)) {
        /* Removes this spelling in every letter case; the key is a pool
         * string, not part of the array that the removal moves. */
        apr_table_unset(headers, entry[i].key);
        found = 1;
      }
    }
  } while (found);
}

/* The first header of a name that the filter adds or sets replaces what
 * the client sent under that name: a client could otherwise send
 * "X-Caps-Browser: Chrome" itself, and an application reading the first
 * copy would trust it. */
static void claim_header(filter_request *request, const char *name) {
  if (was_added(request, name)) return;
  remove_header(request->r->headers_in, name);
  *(const char **)apr_array_push(request->added) = apr_pstrdup(request->r->pool, name);
}

static const char *get_header(void *data, const char *name) {
  const filter_request *request = data;
  return apr_table_get(request->r->headers_in, name);
}

static int add_header(void *data, const char *name, const char *value) {
  filter_request *request = data;
  if (*name == '\0') return 0;
  claim_header(request, name);
  apr_table_add(request->r->headers_in, name, value);
  return 1;
}

static int set_header(void *data, const char *name, const char *value) {
  filter_request *request = data;
  if (*name == '\0') return 0;
  claim_header(request, name);
  remove_header(request->r->headers_in, name);
  if (*value != '\0') apr_table_set(request->r->headers_in, name, value);
  return 1;
}

static const IsapiHeaderAccess header_access = {get_header, set_header, add_header};

static int post_read_request(request_rec *r) {
  filter_request request;
  IsapiFilter *filter = active_filter;
  /* A subrequest or an internal redirect shares the headers of a request
   * that has been filtered already. */
  if (r->main != NULL || r->prev != NULL) return DECLINED;
  if (filter == NULL) return filter_missing ? HTTP_SERVICE_UNAVAILABLE : DECLINED;
  if (!isapi_filter_wants_preproc_headers(filter)) return DECLINED;
  request.r = r;
  request.added = apr_array_make(r->pool, 8, sizeof(const char *));
  if (!isapi_filter_preproc_headers(filter, &header_access, &request)) {
    ap_log_rerror(APLOG_MARK, APLOG_ERR, 0, r, "IsapiFilter: the filter failed the request");
    return HTTP_INTERNAL_SERVER_ERROR;
  }
  if (request.added->nelts > 0) {
    /* Tells the application which headers came from the filter. */
    apr_table_setn(r->subprocess_env, "ISAPI_FILTER_HEADERS",
                   apr_array_pstrcat(r->pool, request.added, ' '));
  }
  return DECLINED;
}

static void register_hooks(apr_pool_t *pool) {
  (void)pool;
  ap_hook_check_config(check_config, NULL, NULL, APR_HOOK_MIDDLE);
  ap_hook_post_config(post_config, NULL, NULL, APR_HOOK_MIDDLE);
  ap_hook_child_init(child_init, NULL, NULL, APR_HOOK_MIDDLE);
  /* First, so that other modules read the headers the filter added. */
  ap_hook_post_read_request(post_read_request, NULL, NULL, APR_HOOK_FIRST);
}

static const command_rec commands[] = {
    AP_INIT_TAKE1("IsapiFilter", set_filter_path, NULL, RSRC_CONF,
                  "the ISAPI filter module file that sees every request's headers"),
    AP_INIT_TAKE1("IsapiFilterLoad", set_load_place, NULL, RSRC_CONF,
                  "where the filter is loaded: parent (shared by the children) or child"),
    {NULL, {NULL}, NULL, 0, 0, NULL}};

module AP_MODULE_DECLARE_DATA isapi_filter_module = {
    STANDARD20_MODULE_STUFF,
    NULL,                 /* per-directory config */
    NULL,                 /* merge per-directory config */
    create_server_config, /* per-server config */
    NULL,                 /* merge per-server config */
    commands,
    register_hooks,
    0 /* flags */};
