// Reading byte texts a machine word at a time, for comparisons and hashes
// that would otherwise test one byte after another. Words are read as
// little-endian: the first byte is the lowest.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace marvoy {

namespace byte_words_detail {

// `length` bytes (one to two times the size of `Half`) as one word: the
// first and the last `Half` of them, overlapping, each the same bytes.
template <typename Half>
std::uint64_t OverlappingHalves(const char* bytes, std::size_t length) {
  Half first;
  Half last;
  std::memcpy(&first, bytes, sizeof(Half));
  std::memcpy(&last, bytes + length - sizeof(Half), sizeof(Half));
  return first | std::uint64_t{last} << (8 * (length - sizeof(Half)));
}

}  // namespace byte_words_detail

// The first `length` bytes (0 to 8) at `bytes` as a word, the others 0:
// loads of fixed sizes that overlap, where a copy of a variable size went
// byte by byte through the stack and the load of the whole word then had
// to wait for it.
inline std::uint64_t LoadShortWord(const char* bytes, std::size_t length) {
  static_assert(std::endian::native == std::endian::little, "short words are read as little-endian words");
  if (length >= 4) return byte_words_detail::OverlappingHalves<std::uint32_t>(bytes, length);
  if (length >= 2) return byte_words_detail::OverlappingHalves<std::uint16_t>(bytes, length);
  return length == 1 ? static_cast<unsigned char>(bytes[0]) : 0;
}

// Whether `test(word_a, word_b)` holds for every pair of words read at the
// same places from the `length` bytes at `a` and at `b`. A text shorter
// than a word is one word padded alike with zero bytes; a longer one ends
// with a word that overlaps the one before, so `test` must judge each byte
// on its own (a byte it passed once it passes again).
template <typename Test>
bool EveryWordPair(const char* a, const char* b, std::size_t length, Test&& test) {
  if (length < 8) return test(LoadShortWord(a, length), LoadShortWord(b, length));
  std::uint64_t word_a;
  std::uint64_t word_b;
  for (std::size_t at = 0; at + 8 <= length; at += 8) {
    std::memcpy(&word_a, a + at, 8);
    std::memcpy(&word_b, b + at, 8);
    if (!test(word_a, word_b)) return false;
  }
  std::memcpy(&word_a, a + length - 8, 8);
  std::memcpy(&word_b, b + length - 8, 8);
  return test(word_a, word_b);
}

}  // namespace marvoy
