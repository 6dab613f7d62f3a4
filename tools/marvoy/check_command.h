// marvoy check --caps FILE [--config MARVOYFILTER.ini] [--json]
//
// Reads the files as the filter does and prints one finding per line in the
// form compilers use, "FILE:LINE: error|warning|note: message", then a
// one-line summary; with --json one object per finding and a summary
// object. Exit status 0 clean (notes allowed), 3 warnings, 2 the filter
// would refuse to load, 1 usage error.
#pragma once

#include <string>

namespace marvoy::tools {

struct CheckOptions {
  std::string caps_path;
  std::string config_path;  // empty: no configuration file to check
  bool json = false;
};

int RunCheck(const CheckOptions& options);

}  // namespace marvoy::tools
