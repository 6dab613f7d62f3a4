#!/usr/bin/env bash
# Configures and builds one flavour of the project into build/<flavour>.
#   scripts/build.sh release       optimised, with benchmarks
#   scripts/build.sh asan          AddressSanitizer + UndefinedBehaviorSanitizer
#   scripts/build.sh tsan          ThreadSanitizer
#   scripts/build.sh fuzz          libFuzzer targets (clang, ASan + UBSan)
#   scripts/build.sh win32         MARVOYFILTER.dll for 32-bit Windows, and its tests
#   scripts/build.sh win64         MARVOYFILTER.dll for 64-bit Windows, and its tests
set -euo pipefail
cd "$(dirname "$0")/.."

flavour=${1:-release}
case "$flavour" in
  release) options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan) options=(-DCMAKE_BUILD_TYPE=Debug -DMARVOY_SANITIZE=address,undefined -DMARVOY_BUILD_BENCHMARKS=OFF) ;;
  tsan) options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARVOY_SANITIZE=thread -DMARVOY_BUILD_BENCHMARKS=OFF) ;;
  fuzz) options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++
          -DMARVOY_SANITIZE=address,undefined -DMARVOY_BUILD_FUZZERS=ON
          -DMARVOY_FUZZ_SECONDS="${MARVOY_FUZZ_SECONDS:-45}") ;;
  # Optimised as the release build is (-O2), without its debug information:
  # the DLL is the file an administrator copies onto a server.
  win32 | win64)
    target=$([[ $flavour == win32 ]] && echo i686 || echo x86_64)
    options=(-DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-$target.cmake -DCMAKE_BUILD_TYPE=Release
             -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DMARVOY_BUILD_BENCHMARKS=OFF) ;;
  *) echo "build.sh: unknown flavour '$flavour' (release, asan, tsan, fuzz, win32, win64)" >&2; exit 1 ;;
esac

cmake -S . -B "build/$flavour" "${options[@]}" >/dev/null
cmake --build "build/$flavour" --parallel "$(nproc)"
