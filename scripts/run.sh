#!/usr/bin/env bash
# The main job: sets up, builds, and serves the sample page through Apache
# httpd with the filter module on http://127.0.0.1:8080/, in the foreground
# until Ctrl-C. Apache runs from a private configuration under
# build/release/apache/ and reads nothing of the system's Apache setup.
#
#   bash scripts/run.sh [--port N]     Apache with the filter (default port 8080)
#   bash scripts/run.sh --in-process   the sample user agents through the
#                                      in-process ISAPI host instead
set -euo pipefail
cd "$(dirname "$0")/.."

port=8080
mode=apache
while (($# > 0)); do
  case $1 in
    --port) port=${2:?--port needs a number}; shift 2 ;;
    --in-process) mode=in-process; shift ;;
    *) echo "run.sh: unknown option '$1' (--port N, --in-process)" >&2; exit 1 ;;
  esac
done
[[ $port =~ ^[0-9]+$ ]] || { echo "run.sh: --port needs a number" >&2; exit 1; }

source hosts/apache/private_httpd.sh
if [[ $mode == apache ]] && private_httpd_port_in_use "$port"; then
  echo "run.sh: 127.0.0.1:$port is already in use; stop what listens there, or choose another port: bash scripts/run.sh --port 8081" >&2
  exit 1
fi

scripts/setup.sh
scripts/build.sh release

root=$PWD
stage=build/release/stage
rm -rf "$stage"
mkdir -p "$stage"
cp build/release/src/MARVOYFILTER.so "$stage/"
cp examples/MARVOYFILTER.ini examples/marvoy.ini "$stage/"

if [[ $mode == in-process ]]; then
  echo "== filter module: $stage/MARVOYFILTER.so"
  exec build/release/hosts/marvoy-isapi-host --module "$stage/MARVOYFILTER.so" < examples/user_agents.txt
fi

server=$root/build/release/apache
rm -rf "$server"
chmod -R a+rX "$stage"
private_httpd_write_conf "$server" "$port" "$root/examples/caps_page.cgi" \
  "LoadModule isapi_filter_module $root/build/release/hosts/apache/mod_isapi_filter.so" \
  "IsapiFilter $root/$stage/MARVOYFILTER.so"

apache=
stop() {
  trap - INT TERM
  if [[ -n $apache ]]; then
    echo
    echo "== stopping Apache"
    private_httpd_stop_pid "$apache" || true
    wait "$apache" 2>/dev/null || true
    apache=
  fi
  private_httpd_remove_app_copy "$server"
}
trap 'stop; exit 0' INT TERM
trap stop EXIT

"$PRIVATE_HTTPD" -f "$server/conf/httpd.conf" -DFOREGROUND &
apache=$!
if ! private_httpd_await "$server" "$apache"; then
  kill -0 "$apache" 2>/dev/null || apache=
  echo "run.sh: Apache did not start; its error log ($server/logs/error.log) says:" >&2
  tail -n 5 "$server/logs/error.log" >&2 || true
  exit 1
fi

cat <<EOT

== Apache httpd with the Marvoy filter: http://127.0.0.1:$port/
   filter module   $stage/MARVOYFILTER.so (configuration and capabilities file beside it)
   configuration   $server/conf/httpd.conf
   error log       $server/logs/error.log

   Open the address in a browser, or try:
   curl -A "Mozilla/5.0 (iPhone; CPU iPhone OS 18_7 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/26.2 Mobile/15E148 Safari/604.1" http://127.0.0.1:$port/

   Ctrl-C stops it.
EOT
wait "$apache" || true
apache=
echo "== Apache stopped"
