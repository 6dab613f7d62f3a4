#!/usr/bin/env bash
# The main job: sets up, builds, installs the filter module with the sample
# configuration and capabilities file into a directory of its own, and runs
# the sample user agents through it in the in-process ISAPI host, printing
# the request headers the filter adds.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
scripts/build.sh release

stage=build/release/stage
rm -rf "$stage"
mkdir -p "$stage"
cp build/release/src/MARVOYFILTER.so "$stage/"
cp examples/MARVOYFILTER.ini examples/marvoy.ini "$stage/"

echo "== filter module: $stage/MARVOYFILTER.so"
build/release/hosts/marvoy-isapi-host --module "$stage/MARVOYFILTER.so" < examples/user_agents.txt
