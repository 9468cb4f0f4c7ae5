#!/usr/bin/env bash
# Builds gzpeek (Release) and runs it in examples/, which holds an input.txt.gz.
set -eu -o pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh

require_packages cmake make g++ zlib1g-dev
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" >/dev/null
cd examples
exec ../build/release/bin/gzpeek
