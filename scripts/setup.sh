#!/usr/bin/env bash
# Installs what building and testing Marvoy needs, from Debian's packages.
# Idempotent: asks apt only when something is missing.
set -euo pipefail

packages=(
  # the native build, its tests and benchmarks
  build-essential cmake pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev
  # fuzzing: clang with libFuzzer
  clang libclang-rt-14-dev
  # the Apache httpd adapter, its tests and its benchmark
  apache2 apache2-dev curl wrk chromium
  # the Windows DLLs: MinGW-w64 cross compilers, and Wine to run what they build
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine64 wine32:i386
  # benchmark data and plots
  nodejs gnuplot-nox
)

sudo_cmd=()
[[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)

# wine32 is an i386 package.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi

missing=()
# Some images ship npm inside their nodejs package; Debian's own is separate.
command -v npm >/dev/null 2>&1 || packages+=(npm)
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} > 0)); then
  echo "setup: installing ${missing[*]}"
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
