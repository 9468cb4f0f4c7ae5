#!/usr/bin/env bash
# Benchmark, not a test: runs a Release gzpeek on inputs of 16 MiB up to 1 GiB and
# prints a Markdown table of time and peak memory, to show that the whole-file loader
# costs time in step with the file's size and holds one copy of it. Then runs the
# 32-bit Windows gzpeek.exe under Wine on a 1000 MiB and an 1100 MiB file, either side
# of its 1 GiB string limit.
#
#   scripts/bench-large-input.sh [SIZE_MIB...]     (default: 16 64 256 1024)
#
# GZPEEK_SKIP_WINDOWS=1 leaves out the Windows rows.
set -eu -o pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh

packages=(cmake make g++ zlib1g-dev python3 time)
windows=()
if [ "${GZPEEK_SKIP_WINDOWS:-0}" != 1 ]; then
  packages+=(g++-mingw-w64-i686 libz-mingw-w64-dev wine wine32:i386)
  . scripts/lib/bench-wine.sh
  windows=(--windows "$(command -v wine)" build/windows-release/bin/gzpeek.exe 1000 1100)
fi
require_packages "${packages[@]}"
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" >/dev/null
if [ ${#windows[@]} -gt 0 ]; then
  cmake --preset windows-release >/dev/null
  cmake --build --preset windows-release -j "$(nproc)" >/dev/null
  use_bench_wine_prefix
fi

work=$(mktemp -d)
# Remove the inputs, and wait for the Wine server so that nothing is left running.
trap 'rm -rf "$work"; [ ${#windows[@]} -eq 0 ] || wineserver -w 2>/dev/null || true' EXIT
/usr/bin/python3 bench/large_input.py build/release/bin/gzpeek "$work" "${@:-16 64 256 1024}" \
  "${windows[@]}"
