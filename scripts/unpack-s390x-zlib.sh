#!/usr/bin/env bash
# Unpacks s390x zlib into build/linux-s390x/zlib for preset linux-s390x. The package
# archive holds zlib1g-dev:s390x at another version than the machine's own zlib, and
# multiarch packages of one name must match, so it cannot be installed beside it.
set -eu -o pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh
list=$(packages_for s390x-zlib)
mapfile -t packages <<<"$list"
unpack_packages build/linux-s390x/zlib "${packages[@]}"
