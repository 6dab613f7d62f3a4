#!/usr/bin/env bash
# Sets up, builds and runs every test: the optimised build, then the same
# tests under AddressSanitizer + UndefinedBehaviorSanitizer and under
# ThreadSanitizer, then a short run of each fuzzer (MARVOY_FUZZ_SECONDS
# each, 45 by default; scripts/fuzz.sh runs them longer); then
# MARVOYFILTER.dll for 32-bit and 64-bit Windows, with the Windows tests
# run under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

for flavour in release asan tsan fuzz win32 win64; do
  echo "== $flavour build"
  scripts/build.sh "$flavour"
  echo "== $flavour tests"
  # ASLR with high entropy breaks TSan's memory layout on newer kernels;
  # setarch -R runs the tests without it.
  runner=()
  [[ $flavour == tsan ]] && runner=(setarch "$(uname -m)" -R)
  "${runner[@]}" ctest --test-dir "build/$flavour" --output-on-failure --parallel "$(nproc)"
done
