#!/usr/bin/env bash
# Benchmark, not a test: runs a Release gzpeek on inputs of 16 MiB up to 1 GiB and
# prints a Markdown table of time and peak memory, to show that the whole-file loader
# costs time in step with the file's size and holds about one copy of it.
#
#   scripts/bench-large-input.sh [SIZE_MIB...]     (default: 16 64 256 1024)
set -eu -o pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh

require_packages cmake make g++ zlib1g-dev python3 time
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 bench/large_input.py build/release/bin/gzpeek "$work" "${@:-16 64 256 1024}"
