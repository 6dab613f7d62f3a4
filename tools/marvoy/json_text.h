// JSON text for 8-bit strings.
#pragma once

#include <string>
#include <string_view>

namespace marvoy::tools {

// `bytes` as a quoted JSON string in which each byte stands for the Unicode
// code point of the same number (a Latin-1 view), so that any 8-bit text,
// zero bytes included, survives a round trip exactly.
std::string JsonString(std::string_view bytes);

}  // namespace marvoy::tools
