#!/usr/bin/env bash
# Unpacks s390x zlib into build/linux-s390x/zlib for preset linux-s390x. The package
# archive holds zlib1g-dev:s390x at another version than the machine's own zlib, and
# multiarch packages of one name must match, so it cannot be installed beside it.
set -eu -o pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh
packages=()
packages_into packages s390x-zlib
unpack_packages build/linux-s390x/zlib "${packages[@]}"
