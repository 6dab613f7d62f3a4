#!/usr/bin/env bash
# Memory of Apache httpd with the filter on a large generated capabilities
# file: the proportional set size (PSS, shared pages divided among the
# processes that share them) of the parent and of each of two children,
# with the filter loaded in the parent before the children are forked
# (IsapiFilterLoad parent, the default) and in every child
# (IsapiFilterLoad child), and without the filter.
#
#   bash scripts/apache_memory.sh [SECTIONS]     default 300000
#
# Needs the release build (scripts/build.sh release). Serves 127.0.0.1 only.
set -euo pipefail
cd "$(dirname "$0")/.."
sections=${1:-300000}
root=$PWD
source hosts/apache/private_httpd.sh

work=$root/build/release/apache-memory
rm -rf "$work"
mkdir -p "$work/filter" "$work/static"
echo "hello" >"$work/static/index.txt"
echo "== generating $sections sections"
build/release/bench/generate_caps "$sections" >"$work/caps.ini"
private_httpd_stage_filter "$work/filter" build/release/src/MARVOYFILTER.so "$work/caps.ini"
chmod -R a+rX "$work"
server=$work/httpd
trap 'private_httpd_stop "$server" >/dev/null 2>&1 || true' EXIT

mib() { awk -v kb="$1" -v format="$2" 'BEGIN { printf format, kb / 1024 }'; }
pss_kb() { awk '/^Pss:/ { print $2 }' "/proc/$1/smaps_rollup"; }
rss_kb() { awk '/^Rss:/ { print $2 }' "/proc/$1/smaps_rollup"; }

measure() {  # LABEL DIRECTIVE...
  local label=$1
  shift
  local port
  port=$(private_httpd_free_port)
  rm -rf "$server"
  private_httpd_write_conf "$server" "$port" "$work/static" "$@"
  private_httpd_start "$server"
  local parent children i
  parent=$(private_httpd_pid "$server")
  # Both children up, and in the child mode both with their own copy.
  for ((i = 0; i < 1200; ++i)); do
    children=$(pgrep -P "$parent" | sort -n | tr '\n' ' ')
    local count=0 ready=1 child
    for child in $children; do
      ((++count))
      if [[ $* == *"IsapiFilterLoad child"* ]] && ! grep -q "in process $child\$" "$server/logs/error.log"; then ready=0; fi
    done
    ((count == 2 && ready == 1)) && break
    sleep 0.1
  done
  for ((i = 0; i < 20; ++i)); do
    curl -s -m 30 -o /dev/null -A "Mozilla/5.0 (X11; Linux x86_64; rv:146.0) Gecko/20100101 Firefox/146.0" \
      "http://127.0.0.1:$port/index.txt"
  done
  local total=0 line="" process
  for process in $parent $children; do
    local pss
    pss=$(pss_kb "$process")
    total=$((total + pss))
    line+=$(mib "$pss" ' %8.1f')
  done
  printf '%-30s %8s |%s   (RSS of a child %s MiB)\n' "$label" "$(mib "$total" '%.1f')" "$line" \
    "$(mib "$(rss_kb "${children%% *}")" '%.1f')"
  private_httpd_stop "$server"
}

echo "== PSS in MiB of Apache (event MPM, two children) serving a static file"
printf '%-30s %8s | %s\n' "" "total" "parent, child, child"
adapter="LoadModule isapi_filter_module $root/build/release/hosts/apache/mod_isapi_filter.so"
measure "without the filter"
measure "filter loaded in the parent" "$adapter" "IsapiFilter $work/filter/MARVOYFILTER.so" "IsapiFilterLoad parent"
measure "filter loaded in every child" "$adapter" "IsapiFilter $work/filter/MARVOYFILTER.so" "IsapiFilterLoad child"
