#!/usr/bin/env bash
# Installs missing build dependencies, builds gzpeek and its tests, and runs them all.
set -eu -o pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh

jobs=$(nproc)

require_packages cmake make g++ zlib1g-dev libgtest-dev
echo "== native build (Debug, warnings as errors)"
cmake --preset dev
cmake --build --preset dev -j "$jobs"
ctest --preset dev -j "$jobs"
