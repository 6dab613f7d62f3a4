// The lines of a list as a vector, for comparing whole lists in tests.
#pragma once

#include <string>
#include <vector>

#include "foundation/string_list.h"

namespace marvoy::testing {

using Lines = std::vector<std::string>;

inline Lines LinesOf(const TStrings& list) {
  Lines lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list.LineAt(i));
  return lines;
}

}  // namespace marvoy::testing
