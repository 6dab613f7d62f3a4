// Hashing of byte texts for the in-memory indexes of the INI reader and the
// capabilities database. Not for anything stored or sent: the values may
// change between builds.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "foundation/byte_words.h"

namespace marvoy {

namespace text_hash_detail {

inline std::uint64_t Mix(std::uint64_t h) {
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ULL;
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ULL;
  h ^= h >> 32;
  return h;
}

inline std::uint64_t LoadWord(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// The bytes a-z of a word turned into A-Z, all other bytes unchanged.
inline std::uint64_t AsciiUpperWord(std::uint64_t w) {
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  const std::uint64_t low7 = w & ~kHigh;
  const std::uint64_t at_least_a = low7 + 0x1F1F1F1F1F1F1F1FULL;  // 0x80 - 'a'
  const std::uint64_t above_z = low7 + 0x0505050505050505ULL;     // 0x80 - ('z' + 1)
  const std::uint64_t lower = at_least_a & ~above_z & ~w & kHigh;
  return w ^ (lower >> 2);
}

// The hash of the text's bytes, read eight at a time, each word passed
// through `transform` first (the last, partial word padded with zero bytes).
template <typename Transform>
std::uint64_t HashTransformedWords(std::string_view text, std::uint64_t seed, Transform&& transform) {
  std::uint64_t h = seed ^ (text.size() * 0x9E3779B97F4A7C15ULL);
  const char* p = text.data();
  std::size_t left = text.size();
  while (left >= 8) {
    h = (h ^ transform(LoadWord(p))) * 0x9E3779B97F4A7C15ULL;
    h ^= h >> 29;
    p += 8;
    left -= 8;
  }
  if (left > 0) h = (h ^ transform(LoadShortWord(p, left))) * 0x9E3779B97F4A7C15ULL;
  return Mix(h);
}

template <bool kFoldAscii>
std::uint64_t HashWords(std::string_view text, std::uint64_t seed) {
  return HashTransformedWords(text, seed, [](std::uint64_t w) {
    if constexpr (kFoldAscii) w = AsciiUpperWord(w);
    return w;
  });
}

}  // namespace text_hash_detail

// A well-mixed 64-bit hash of the bytes of `text`.
inline std::uint64_t HashText(std::string_view text, std::uint64_t seed = 0) {
  return text_hash_detail::HashWords<false>(text, seed);
}

// The hash of `text` read through `transform`, a function of each of its
// eight-byte words (as loaded from memory; the last one padded with zero
// bytes): texts whose words transform alike hash alike.
template <typename Transform>
std::uint64_t HashTransformedText(std::string_view text, Transform&& transform, std::uint64_t seed = 0) {
  return text_hash_detail::HashTransformedWords(text, seed, transform);
}

// The hash of `text` with a-z read as A-Z: texts that AsciiTextEqual
// calls equal hash alike.
inline std::uint64_t HashAsciiFolded(std::string_view text, std::uint64_t seed = 0) {
  return text_hash_detail::HashWords<true>(text, seed);
}

}  // namespace marvoy
