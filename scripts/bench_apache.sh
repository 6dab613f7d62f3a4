#!/usr/bin/env bash
# Throughput of Apache httpd serving a small static file, measured with wrk
# against 127.0.0.1: without the filter, with it on the sample capabilities
# file, and with it on a generated file of 300,000 sections. Every request
# carries a real browser's User-Agent.
#
#   bash scripts/bench_apache.sh [SECONDS] [SECTIONS]    default 10 s per run, 300000
#
# Needs the release build (scripts/build.sh release). Prints requests per
# second and the ratios to the run without the filter.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
sections=${2:-300000}
root=$PWD
user_agent="Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/143.0.0.0 Safari/537.36"
source hosts/apache/private_httpd.sh
command -v wrk >/dev/null || { echo "bench_apache.sh: wrk is missing (scripts/setup.sh installs it)" >&2; exit 1; }

work=$root/build/release/apache-bench
rm -rf "$work"
mkdir -p "$work/static" "$work/sample" "$work/large"
echo "hello" >"$work/static/index.txt"
cp build/release/src/MARVOYFILTER.so examples/MARVOYFILTER.ini examples/marvoy.ini "$work/sample/"
build/release/bench/generate_caps "$sections" >"$work/large/caps.ini"
private_httpd_stage_filter "$work/large" build/release/src/MARVOYFILTER.so "$work/large/caps.ini"
chmod -R a+rX "$work"
server=$work/httpd
trap 'private_httpd_stop "$server" >/dev/null 2>&1 || true' EXIT

# Requests per second of one wrk run.
run() {  # DIRECTIVE...
  local port
  port=$(private_httpd_free_port)
  rm -rf "$server"
  private_httpd_write_conf "$server" "$port" "$work/static" "$@"
  private_httpd_start "$server"
  # Warm-up, then the measured run: two threads, sixteen connections.
  wrk -t2 -c16 -d2s -H "User-Agent: $user_agent" "http://127.0.0.1:$port/index.txt" >/dev/null
  wrk -t2 -c16 -d"${seconds}s" --timeout 10s -H "User-Agent: $user_agent" \
    "http://127.0.0.1:$port/index.txt" >"$work/wrk.out"
  private_httpd_stop "$server"
  if grep -q "Non-2xx" "$work/wrk.out"; then
    echo "bench_apache.sh: some answers were not 200:" >&2
    cat "$work/wrk.out" >&2
    exit 1
  fi
  awk '/^Requests\/sec:/ { print $2 }' "$work/wrk.out"
}

adapter="LoadModule isapi_filter_module $root/build/release/hosts/apache/mod_isapi_filter.so"
echo "== wrk, 2 threads, 16 connections, ${seconds} s per run, User-Agent: $user_agent"
without=$(run)
sample=$(run "$adapter" "IsapiFilter $work/sample/MARVOYFILTER.so")
large=$(run "$adapter" "IsapiFilter $work/large/MARVOYFILTER.so")
sample_sections=$(grep -c '^\[' examples/marvoy.ini)
awk -v without="$without" -v sample="$sample" -v large="$large" -v sections="$sections" \
    -v sample_sections="$sample_sections" 'BEGIN {
  printf "%-44s %12s %8s\n", "", "requests/s", "ratio"
  printf "%-44s %12.0f %8.4f\n", "without the filter", without, 1
  printf "%-44s %12.0f %8.4f\n", "filter, sample file (" sample_sections " sections)", sample, sample / without
  printf "%-44s %12.0f %8.4f\n", "filter, generated file (" sections " sections)", large, large / without
}'
