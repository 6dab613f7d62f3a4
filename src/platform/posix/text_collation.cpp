/*
 * Folds case through one byte table built at compile time, so equality and keys agree and no
 * process locale is consulted; a key is the text with each byte replaced by its folded value.
 */
#include "platform/text_collation.h"

#include <array>

namespace marvoy::platform {
namespace {

// Maps every byte to the upper-case member of its Windows-1252 letter pair.
constexpr std::array<unsigned char, 256> MakeFoldTable() {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = static_cast<unsigned char>(c);
  for (int c = 'a'; c <= 'z'; ++c) table[c] = static_cast<unsigned char>(c - 'a' + 'A');
  // The lower-case block sits 0x20 above its capitals; 0xF7 has no partner and stays itself.
  for (int c = 0xE0; c <= 0xFE; ++c) {
    if (c != 0xF7) table[c] = static_cast<unsigned char>(c - 0x20);
  }
  table[0x9A] = 0x8A;
  table[0x9C] = 0x8C;
  table[0x9E] = 0x8E;
  table[0xFF] = 0x9F;
  return table;
}

constexpr std::array<unsigned char, 256> kFold = MakeFoldTable();

}  // namespace

bool LocaleTextEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (kFold[static_cast<unsigned char>(a[i])] != kFold[static_cast<unsigned char>(b[i])]) {
      return false;
    }
  }
  return true;
}

std::string CollationKey(std::string_view text) {
  // The buffer has exactly the text's length, so the fold into it always fits.
  std::string key(text.size(), '\0');
  CollationKeyInto(text, key.data(), key.size());
  return key;
}

std::size_t CollationKeyInto(std::string_view text, char* out, std::size_t capacity) {
  if (text.size() <= capacity) {
    for (std::size_t i = 0; i < text.size(); ++i) out[i] = static_cast<char>(kFold[static_cast<unsigned char>(text[i])]);
  }
  return text.size();
}

}  // namespace marvoy::platform
