#!/usr/bin/env bash
# Benchmark, not a test: builds a Release gzpeek and a static floor program, then
# compares gzpeek with gzip, pigz, busybox and Python on generated inputs and prints a
# Markdown table of instruction counts (callgrind) and wall times (hyperfine), and
# draws the counts against the input's size in docs/benchmark.svg.
#
#   scripts/bench.sh [--quick]      (--quick leaves out the 100 MB row)
set -eu -o pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh

require_packages cmake make g++ zlib1g-dev libc6-dev python3 time valgrind hyperfine gzip pigz busybox
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
gcc -O2 -static -o "$work/floor" bench/floor.c
gcc -O2 -static -o "$work/getc_loop" bench/getc_loop.c
mkdir "$work/run"
/usr/bin/python3 bench/bench.py build/release/bin/gzpeek "$work/floor" "$work/getc_loop" \
  "$work/run" --svg docs/benchmark.svg "$@"
