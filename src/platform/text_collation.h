// Case-insensitive text equality for searches in name-value lists.
//
// On Windows the platform's own comparison under the user's default locale
// decides. Elsewhere the result must not depend on the process locale, so a
// fixed table is used: the ASCII letters fold, and so do the letter pairs of
// the Windows-1252 code page (0xC0-0xDE with 0xE0-0xFE except 0xD7/0xF7, and
// 0x8A/0x9A, 0x8C/0x9C, 0x8E/0x9E, 0x9F/0xFF). Every other byte, the zero
// byte included, matches only itself. Both texts are compared whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace marvoy::platform {

bool LocaleTextEqual(std::string_view a, std::string_view b);

// A key for hashing texts under LocaleTextEqual: two texts are
// LocaleTextEqual exactly when their keys are byte-equal. Lets an index
// answer "first line equal to this text" without scanning.
std::string CollationKey(std::string_view text);

// CollationKey(text) into a caller's buffer: written to `out` when it fits
// in `capacity` bytes, and its size returned either way (a size above
// `capacity` means nothing usable was written). Spares a lookup the
// allocation of a key it only hashes.
std::size_t CollationKeyInto(std::string_view text, char* out, std::size_t capacity);

}  // namespace marvoy::platform
