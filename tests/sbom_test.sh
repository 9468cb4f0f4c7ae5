#!/usr/bin/env bash
# Holds a program's SBOM to the program and its link map: the main component's hash is
# the program's; the components built in are exactly the Debian packages whose
# archives and objects the link loaded, no more and no fewer; the shared libraries
# are exactly the packages of its Depends; and zlib is named with the version of the
# package it came from.
#
#   sbom_test.sh DOCUMENT PROGRAM LINK_MAP ZLIB_PACKAGE [DEPENDS]
set -eu -o pipefail

document=$1 program=$2 map=$3 zlib=$4 depends=${5:-}
fail() {
  echo "sbom: $(basename "$document"): $*" >&2
  exit 1
}
command -v jq >/dev/null || fail "jq (package jq) is needed to read it"

hash=$(sha256sum <"$program" | cut -d' ' -f1)
[ "$(jq -r '.metadata.component.hashes[] | select(.alg == "SHA-256") | .content' "$document")" = "$hash" ] ||
  fail "its SHA-256 is not that of $(basename "$program")"

# Read whole first: a failure inside a process substitution would go unnoticed.
loaded=$(sed -n 's,^LOAD \(/.*\.[ao]\)$,\1,p' "$map")
[ -n "$loaded" ] || fail "$map loaded no archive or object from outside the build"
linked=$(while read -r input; do
  owner=$(dpkg -S "$(realpath -e "$input")" | head -n 1)
  owner=${owner%%: *}
  owner=${owner%%, *}
  echo "${owner%%:*}"
done <<<"$loaded" | LC_ALL=C sort -u)
listed() {
  jq -r --arg linkage "$1" '.components[]
    | select(any(.properties[]; .name == "gzpeek:linkage" and .value == $linkage))
    | .properties[] | select(.name == "gzpeek:debian-package") | .value' "$document" |
    LC_ALL=C sort -u
}
built_in=$(listed static)
[ "$built_in" = "$linked" ] ||
  fail "names as built in $(tr '\n' ' ' <<<"$built_in")but the link loaded from $(tr '\n' ' ' <<<"$linked")"
needed=$(tr ',' '\n' <<<"$depends" | awk 'NF { print $1 }' | LC_ALL=C sort -u)
shared=$(listed shared)
[ "$shared" = "$needed" ] || fail "names as shared $(tr '\n' ' ' <<<"$shared")but Depends is: $depends"

version=$(dpkg-query -W -f='${Version}' "$zlib")
jq -e --arg version "$version" 'any(.components[]; .name == "zlib" and .version == $version)' \
  "$document" >/dev/null || fail "does not name zlib $version ($zlib)"
echo "sbom: $(basename "$document"): $(jq '.components | length' "$document") components, as the link loaded them; zlib $version"
