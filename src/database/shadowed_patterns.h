// Catalogue patterns that can never win a wildcard pass, because an earlier
// entry always takes every user agent they could take. (Such a section is
// still found by an exact hit, by a user agent spelled like the pattern
// itself.)
//
// Only what is certain is reported. An entry P2 is shadowed by an earlier
// entry P1 when either
//  - P1 is "*": it is tried on every user agent and matches it, in both
//    wildcard passes, so no later entry is ever reached; or
//  - P1 and P2 have the same length (so the length test lets both through
//    for the same user agents), "*" at the same positions, and at every
//    other position P1 holds "?" or the same byte as P2. Every text that P2
//    matches, P1 matches along the same alignment, and the same holds for
//    their digit-generalised copies, so P1 wins both passes first; or
//  - P2 holds no "*", P1 has the same length, and at every position P1
//    holds "*", "?" or the same byte as P2: P2 takes texts of exactly its
//    length, and each "*" of P1 then takes the one byte P2 takes there.
// Entries without "*" or "?" are never matched as patterns and are left
// out; so are entries holding a zero byte, which ends a pattern early.
// Byte-identical repeats are left to the duplicate-section finding.
//
// Cost: entries are grouped by length and star positions (and entries
// without "*" also meet the earlier ones of their length that have one) and
// compared pairwise within a group, up to `comparison_budget` byte comparisons in
// all; past it the rest is not examined and `complete` says so.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/string_list.h"

namespace marvoy {

struct TShadowedPattern {
  int Index = 0;       // catalogue position of the entry that never wins
  int ShadowedBy = 0;  // catalogue position of the earlier entry that wins
};

struct TShadowedPatterns {
  std::vector<TShadowedPattern> Entries;  // by Index
  bool Complete = true;
};

TShadowedPatterns FindShadowedPatterns(const TStrings& catalogue,
                                       std::int64_t comparison_budget = 200'000'000);

}  // namespace marvoy
