#!/usr/bin/env bash
# Installs missing build dependencies, builds gzpeek and its tests, and runs them all:
# the native suite (gzpeek linked statically, as shipped), the suite of a build with
# shared libraries whose end-to-end cases run again under valgrind, the suite built with
# AddressSanitizer and UndefinedBehaviorSanitizer, a short run of each fuzzer, then
# the 32-bit Windows suite under Wine.
#
# GZPEEK_SKIP_WINDOWS=1 leaves out the Windows leg (and its packages); the last
# lines then say that it did not run.
set -eu -o pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh

jobs=$(nproc)
skip_windows=${GZPEEK_SKIP_WINDOWS:-0}

packages=(cmake make g++ zlib1g-dev libgtest-dev valgrind clang clang-format libclang-rt-14-dev
  gzip groff-base dpkg-dev lintian)
if [ "$skip_windows" != 1 ]; then
  packages+=(g++-mingw-w64-i686 libz-mingw-w64-dev googletest wine wine32:i386)
fi
require_packages "${packages[@]}"

# Every leg is one preset: configure, build and run its tests.
configure_build_test() {
  cmake --preset "$1"
  cmake --build --preset "$1" -j "$jobs"
  ctest --preset "$1" -j "$jobs"
}

echo "== native build (Debug, warnings as errors)"
configure_build_test dev
summary=("native suite: passed")

echo "== distribution build (shared libraries), end-to-end cases again under valgrind"
configure_build_test dist
summary+=("distribution build suite, with valgrind: passed")

echo "== AddressSanitizer and UndefinedBehaviorSanitizer build"
configure_build_test asan
summary+=("sanitizer suite: passed")

echo "== short fuzzing runs"
scripts/fuzz.sh 60
summary+=("fuzzing, 60 s per target: no findings")

if [ "$skip_windows" != 1 ]; then
  echo "== 32-bit Windows build (MinGW-w64), tests under Wine"
  # Wait for the build's Wine server whatever happens, so nothing is left running.
  trap 'WINEPREFIX="$PWD/build/windows/wine-prefix" wineserver -w 2>/dev/null || true' EXIT
  configure_build_test windows
  summary+=("Windows suite: passed")
else
  summary+=("Windows suite: NOT RUN (GZPEEK_SKIP_WINDOWS=1)")
fi

echo
printf '%s\n' "${summary[@]}"
