#!/usr/bin/env bash
# Prints the time the release is stamped with, in seconds since 1970: SOURCE_DATE_EPOCH
# from the environment, else the file SOURCE_DATE_EPOCH that a source tarball carries,
# else the time of the checkout's last commit. Packages and the source tarball take
# it for every entry, so that two builds of the same sources give the same bytes.
set -eu -o pipefail
cd "$(dirname "$0")/.."
. scripts/lib/checkout.sh
# shellcheck disable=SC2310 # in_own_checkout: a predicate, called as one
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  echo "$SOURCE_DATE_EPOCH"
elif [ -f SOURCE_DATE_EPOCH ]; then
  tr -d '[:space:]' <SOURCE_DATE_EPOCH
  echo
elif in_own_checkout; then
  git log -1 --format=%ct
else
  echo "gzpeek: no SOURCE_DATE_EPOCH, no SOURCE_DATE_EPOCH file and no git checkout" >&2
  exit 1
fi
