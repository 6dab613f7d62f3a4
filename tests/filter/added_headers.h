// What the filter added to a request, as the in-process host hands it
// back: the request's own headers first, then the added ones.
#pragma once

#include <string>
#include <vector>

#include "hosts/isapi_host/in_process_server.h"

namespace marvoy::testing {

// The headers the filter added to a request that carried `request`.
inline std::vector<host::HeaderField> AddedHeaders(const host::InProcessServer& server,
                                                   const std::vector<host::HeaderField>& request) {
  const std::vector<host::HeaderField> all = server.HandleRequest(request);
  return std::vector<host::HeaderField>(all.begin() + static_cast<std::ptrdiff_t>(request.size()), all.end());
}

// The headers the filter added to a request that carried only `user_agent`.
inline std::vector<host::HeaderField> AddedFor(const host::InProcessServer& server, const std::string& user_agent) {
  return AddedHeaders(server, {{"User-Agent", user_agent}});
}

}  // namespace marvoy::testing
