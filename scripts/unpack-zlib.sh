#!/usr/bin/env bash
# Unpacks the zlib of a machine whose zlib cannot be installed here (zlib "unpacked" in
# machines.txt) into build/zlib-ARCH, where its builds look for it. The archive
# holds its zlib1g-dev:ARCH at another version than the machine's own zlib, and
# multiarch packages of one name must match, so it cannot be installed beside it.
#
#   scripts/unpack-zlib.sh ARCH
set -eu -o pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh
unpack_packages "build/zlib-$1" "zlib1g:$1" "zlib1g-dev:$1"
