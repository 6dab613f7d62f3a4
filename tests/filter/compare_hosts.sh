#!/usr/bin/env bash
# The sample requests through the Windows DLL under Wine and through the
# Linux module give the same headers: the two builds of the filter, staged
# the same way with the sample configuration and capabilities file, must
# answer every sample user agent alike.
#   compare_hosts.sh NATIVE_BUILD WINE_RUN WINE_PREFIX WINDOWS_HOST WINDOWS_DLL EXAMPLES
# Skipped (exit 77) when NATIVE_BUILD holds no native host and module yet.
set -euo pipefail
native_build=$1 wine_run=$2 prefix=$3 windows_host=$4 windows_dll=$5 examples=$6
native_host=$native_build/hosts/marvoy-isapi-host
native_module=$native_build/src/MARVOYFILTER.so
if [[ ! -x "$native_host" || ! -f "$native_module" ]]; then
  echo "no native build in $native_build to compare with (scripts/build.sh release)"
  exit 77
fi

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/linux" "$stage/windows"
cp "$native_module" "$examples/MARVOYFILTER.ini" "$examples/marvoy.ini" "$stage/linux/"
cp "$windows_dll" "$examples/MARVOYFILTER.ini" "$examples/marvoy.ini" "$stage/windows/"

"$native_host" --module "$stage/linux/MARVOYFILTER.so" <"$examples/user_agents.txt" >"$stage/linux.out"
# Wine maps the root directory to drive Z:; the console writes CR LF.
"$wine_run" "$prefix" "$windows_host" --module "Z:$stage/windows/MARVOYFILTER.dll" \
  <"$examples/user_agents.txt" | tr -d '\r' >"$stage/windows.out"

requests=$(grep -c '^User-Agent: ' "$stage/linux.out" || true)
if [[ "$requests" -ne $(wc -l <"$examples/user_agents.txt") ]]; then
  echo "the Linux host answered $requests of the sample requests"
  exit 1
fi
diff -u --label linux "$stage/linux.out" --label windows "$stage/windows.out"
echo "$requests sample requests, the same headers on both"
