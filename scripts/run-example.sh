#!/usr/bin/env bash
# Builds gzpeek (preset static: optimised, linked fully statically) and runs it in
# examples/, which holds an input.txt.gz.
set -eu -o pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh

require_purposes example
cmake --preset static >/dev/null
cmake --build --preset static >/dev/null
cd examples
exec ../build/static/bin/gzpeek
