#!/usr/bin/env bash
# Builds gzpeek as the x86_64 Linux tarball ships it (preset linux-static-x86_64:
# optimised, hardened, linked fully statically) and runs it in examples/, which holds
# an input.txt.gz.
set -eu -o pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh

require_purposes example
cmake --preset linux-static-x86_64 >/dev/null
cmake --build --preset linux-static-x86_64 >/dev/null
cd examples
exec ../build/linux-static-x86_64/bin/gzpeek
