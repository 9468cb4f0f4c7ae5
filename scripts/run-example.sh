#!/usr/bin/env bash
# Builds gzpeek as this machine's Linux tarball ships it (preset linux-static:
# optimised, hardened, linked fully statically) and runs it in examples/, which holds
# an input.txt.gz.
set -eu -o pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh

require_purposes example
cmake --preset linux-static >/dev/null
cmake --build --preset linux-static >/dev/null
cd examples
exec ../build/linux-static/bin/gzpeek
