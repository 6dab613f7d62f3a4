// The exit statuses that every marvoy subcommand shares.
#pragma once

namespace marvoy::tools {

constexpr int kExitDone = 0;
constexpr int kExitUsage = 1;
// lookup, explain: the capabilities file could not be loaded;
// check: the filter would refuse to load it.
constexpr int kExitLoadError = 2;
// check: the files load, with warnings.
constexpr int kExitWarnings = 3;
// explain: the database and the literal procedure disagree.
constexpr int kExitInternalError = 4;

}  // namespace marvoy::tools
