#include "platform/text_collation.h"

#include <windows.h>

#include <climits>

namespace marvoy::platform {
namespace {

// CompareStringA and LCMapStringA take lengths as int; a default-built view
// has no storage, and they want a pointer even for the empty text.
const char* TextOf(std::string_view text) { return text.data() != nullptr ? text.data() : ""; }

// The key of a text that the platform cannot map (longer than its calls
// take, say): the text's own bytes behind a marker byte.
std::string RawKey(std::string_view text) {
  std::string key(1, '\xFF');
  key.append(text);
  return key;
}

}  // namespace

bool LocaleTextEqual(std::string_view a, std::string_view b) {
  if (a.size() > INT_MAX || b.size() > INT_MAX) return a == b;
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, TextOf(a), static_cast<int>(a.size()),
                        TextOf(b), static_cast<int>(b.size())) == CSTR_EQUAL;
}

std::string CollationKey(std::string_view text) {
  std::string key;
  std::size_t size = 0;
  do {
    key.resize(size);
    size = CollationKeyInto(text, key.data(), key.size());
  } while (size > key.size());
  key.resize(size);
  return key;
}

std::size_t CollationKeyInto(std::string_view text, char* out, std::size_t capacity) {
  // A sort key compares as CompareStringA with the same flags does, so equal
  // keys mean equal texts. The empty text cannot be passed with length 0;
  // as a zero-terminated "" it yields the key of the empty text.
  auto raw = [&] {
    const std::string key = RawKey(text);
    if (key.size() <= capacity) key.copy(out, key.size());
    return key.size();
  };
  if (text.size() > INT_MAX) return raw();
  const char* source = text.empty() ? "" : text.data();
  const int source_length = text.empty() ? -1 : static_cast<int>(text.size());
  constexpr DWORD kFlags = LCMAP_SORTKEY | NORM_IGNORECASE;
  const int size = LCMapStringA(LOCALE_USER_DEFAULT, kFlags, source, source_length, nullptr, 0);
  if (size <= 0) return raw();
  if (static_cast<std::size_t>(size) > capacity) return static_cast<std::size_t>(size);
  const int written = LCMapStringA(LOCALE_USER_DEFAULT, kFlags, source, source_length, out, size);
  if (written <= 0) return raw();
  return static_cast<std::size_t>(written);
}

}  // namespace marvoy::platform
