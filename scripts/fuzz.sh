#!/usr/bin/env bash
# Longer fuzzing than the test command's: builds the fuzz flavour and runs
# every fuzzer (or the ones named) for SECONDS each, one after the other,
# printing executions per second and totals.
#   scripts/fuzz.sh [SECONDS] [ini_reader|matcher|lookup|log_line ...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
targets=("$@")
((${#targets[@]} > 0)) || targets=(ini_reader matcher lookup log_line)

scripts/setup.sh
scripts/build.sh fuzz
for target in "${targets[@]}"; do
  echo "== $target, $seconds s"
  tests/fuzz/run_fuzzer.sh "build/fuzz/tests/fuzz/${target}_fuzzer" "$seconds" \
    "build/fuzz/long/$target" "tests/fuzz/corpus/$target" "tests/fuzz/crashes/$target"
done
