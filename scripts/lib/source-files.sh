#!/usr/bin/env bash
# Prints the files that make up gzpeek's sources, relative to the top folder, sorted and
# NUL-separated: in a git checkout the tracked files, elsewhere (an unpacked source
# tarball) every file but build outputs. The SOURCE_DATE_EPOCH file is left out, since
# whoever packs the sources writes it.
set -eu -o pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/checkout.sh
# shellcheck disable=SC2310 # in_own_checkout: a predicate, called as one
if in_own_checkout; then
  git ls-files -z
else
  find . -type f ! -path './build/*' ! -path './dist/*' ! -path './.git/*' ! -path '*/__pycache__/*' \
    ! -path '*/node_modules/*' -printf '%P\0'
fi | { grep -zvx SOURCE_DATE_EPOCH || true; } | LC_ALL=C sort -z
