#!/usr/bin/env bash
# Measures the lookup engine beside the literal reference algorithm on
# generated capabilities files of 20,000, 100,000 and 300,000 sections, and
# plots lookup time against file size into docs/performance_lookup.svg; then
# times the smallest and the largest file's medians side by side.
#   scripts/bench.sh [SECTIONS...]
# Real user agents: the npm package top-user-agents, installed into the
# build tree (not the repository), plus the project's own list; without
# the registry the project's list alone is used. Output: build/release/bench-data/.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
scripts/build.sh release >/dev/null

data=build/release/bench-data
mkdir -p "$data"
agents=(--agents tests/fixtures/user_agents/real_user_agents.txt)
list="$data/node_modules/top-user-agents/src/index.json"
if [[ ! -f $list ]]; then
  npm install --prefix "$data" --no-audit --no-fund --no-save --silent top-user-agents ||
    echo "bench: npm install top-user-agents failed; using the project's user agents only" >&2
fi
[[ -f $list ]] && agents+=(--agents "$list")

sizes=("$@")
((${#sizes[@]} > 0)) || sizes=(20000 100000 300000)
plot="$data/lookup.dat"
: >"$plot"
status=0
for sections in "${sizes[@]}"; do
  echo "== $sections sections"
  build/release/bench/engine_bench --sections "$sections" "${agents[@]}" \
    --json "$data/engine_$sections.json" --plot-row "$plot" | tee "$data/engine_$sections.txt" || status=1
done

# The largest file's median lookup over the smallest's, both timed in the
# same minute (the single runs above lie minutes apart).
if ((${#sizes[@]} > 1)); then
  echo "== median of ${sizes[0]} beside ${sizes[-1]} sections"
  build/release/bench/engine_bench --sections "${sizes[0]}" --paired-sections "${sizes[-1]}" "${agents[@]}" |
    tee "$data/paired.txt" || status=1
fi

mkdir -p docs
if command -v gnuplot >/dev/null 2>&1; then
  gnuplot <<GNUPLOT
set terminal svg size 720,420 dynamic font "sans,12"
set output "docs/performance_lookup.svg"
set title "Lookup time per user agent against file size"
set xlabel "sections in the capabilities file"
set ylabel "microseconds per lookup (log scale)"
set logscale y
set format x "%.0s%c"
set key top left
set grid
plot "$plot" using 1:5 with linespoints lw 2 pt 7 title "literal reference, median", \
     "$plot" using 1:2 with linespoints lw 2 pt 5 title "engine, median", \
     "$plot" using 1:3 with linespoints lw 1 pt 4 title "engine, p99", \
     "$plot" using 1:4 with linespoints lw 1 pt 6 title "engine, slowest user agent"
GNUPLOT
  echo "plot: docs/performance_lookup.svg"
fi
exit $status
