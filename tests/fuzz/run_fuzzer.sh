#!/usr/bin/env bash
# Runs one fuzzer: first every kept crash case alone (each must now pass),
# then fuzzing for the given seconds from the seed corpus, new inputs going
# to a work directory. Prints libFuzzer's final statistics.
#   run_fuzzer.sh FUZZER SECONDS WORK_DIR CORPUS_DIR CRASH_DIR
set -euo pipefail
fuzzer=$1 seconds=$2 work=$3 corpus=$4 crashes=$5

mkdir -p "$work/new" "$work/artifacts"
shopt -s nullglob
kept=("$crashes"/*)
if ((${#kept[@]} > 0)); then
  "$fuzzer" "${kept[@]}" 2>&1 | tail -n 3
fi
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" "$work/new" "$corpus" 2>"$work/log" || {
  tail -n 60 "$work/log"
  echo "fuzzer failed; the input that broke it is in $work/artifacts/ (keep it in $crashes/)" >&2
  exit 1
}
grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb|#[0-9]+ *DONE)' "$work/log" || true
