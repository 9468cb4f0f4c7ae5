#!/usr/bin/env bash
# Holds a program's SBOM to the program and its link map: the main component's hash is
# the program's; the components built in come from exactly the Debian packages whose
# archives and objects the link loaded, no more and no fewer, each with a licence;
# the shared libraries are exactly the packages of its Depends; and zlib is named
# with the version of the package it came from. With the program's notices, the
# components built in are exactly the libraries that the notices have an entry for,
# and each carries every licence that its entry names.
#
#   sbom_test.sh DOCUMENT PROGRAM LINK_MAP ZLIB_PACKAGE [--depends DEPENDS] [--notices FILE]
set -eu -o pipefail

document=$1 program=$2 map=$3 zlib=$4 depends='' notices=''
shift 4
while [ $# -gt 0 ]; do
  case "$1" in
  --depends) depends=$2 ;;
  --notices) notices=$2 ;;
  *) echo "sbom_test.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/copyright.sh"
. "$here/lib/build-root.sh"
fail() {
  echo "sbom: $(basename "$document"): $*" >&2
  exit 1
}
command -v jq >/dev/null || fail "jq (package jq) is needed to read it"

hash=$(sha256sum <"$program" | cut -d' ' -f1)
said_hash=$(jq -r '.metadata.component.hashes[] | select(.alg == "SHA-256") | .content' "$document")
[ "$said_hash" = "$hash" ] || fail "its SHA-256 is not that of ${program##*/}"

# Read whole first: a failure inside a process substitution would go unnoticed.
loaded=$(sed -n 's,^LOAD \(/.*\.[ao]\)$,\1,p' "$map")
[ -n "$loaded" ] || fail "$map loaded no archive or object from outside the build"
# Each as the dpkg instance that holds it (PACKAGE:ARCH of a multiarch package).
instances=$(while read -r input; do
  path=$(in_build_root realpath -e "$input")
  owner=$(in_build_root dpkg -S "$path" | head -n 1)
  owner=${owner%%: *}
  echo "${owner%%, *}"
done <<<"$loaded" | LC_ALL=C sort -u)
linked=$(cut -d: -f1 <<<"$instances" | LC_ALL=C sort -u)
# jq: the components of one linkage, static or shared.
# shellcheck disable=SC2016 # $linkage is jq's, bound by --arg
of_linkage='.components[] | select(any(.properties[]; .name == "gzpeek:linkage" and .value == $linkage))'
listed() {
  jq -r --arg linkage "$1" "$of_linkage"' | .properties[] | select(.name == "gzpeek:debian-package")
    | .value' "$document" | LC_ALL=C sort -u
}
# Succeeds when a component is named NAME at VERSION, from PACKAGE where one is given.
names_library() {
  jq -e --arg name "$1" --arg version "$2" --arg package "${3:-}" 'any(.components[];
    .name == $name and .version == $version and ($package == ""
      or any(.properties[]; .name == "gzpeek:debian-package" and .value == $package)))' \
    "$document" >/dev/null
}
built_in=$(listed static)
[ "$built_in" = "$linked" ] ||
  fail "names as built in ${built_in//$'\n'/ } but the link loaded from ${linked//$'\n'/ }"
needed=$(tr ',' '\n' <<<"$depends" | awk 'NF { print $1 }' | LC_ALL=C sort -u)
shared=$(listed shared)
[ "$shared" = "$needed" ] || fail "names as shared ${shared//$'\n'/ } but Depends is: $depends"

unlicensed=$(jq -r --arg linkage static "$of_linkage"' | select((.licenses // []) == []) | .name' "$document")
[ -z "$unlicensed" ] || fail "names no licence for ${unlicensed//$'\n'/ }"

# A Debian licence name as the SBOM writes it in SPDX: its identifier, or a LicenseRef.
spdx_of() {
  case "${1,,}" in
  zlib) echo Zlib ;;
  zpl-2.1) echo ZPL-2.1 ;;
  expat | mit) echo MIT ;;
  bsd-3-clause) echo BSD-3-Clause ;;
  bsd-2-clause | bsd-2-clause-netbsd) echo BSD-2-Clause ;;
  isc) echo ISC ;;
  *) echo "LicenseRef-${1//[^A-Za-z0-9.-]/-}" ;;
  esac
}
if [ -n "$notices" ]; then
  text=$(mktemp)
  trap 'rm -f "$text"' EXIT
  tr -d '\r' <"$notices" >"$text"
  # An entry's header stands between two rules of "=": licence texts may hold such lines too.
  headers=$(awk '/^=+$/ { rule = NR; next } NR == rule + 1 && /^.+, from [^ ]+ [^ ]+$/' "$text")
  [ -n "$headers" ] || fail "$notices has no library entries"
  named=$(awk -F', from ' '{ split($2, words, " "); print $1 "\t" words[1] }' <<<"$headers" | LC_ALL=C sort)
  components=$(jq -r --arg linkage static "$of_linkage"' | [.name,
    (.properties[] | select(.name == "gzpeek:debian-package") | .value)] | @tsv' "$document" | LC_ALL=C sort)
  if [ "$components" != "$named" ]; then
    built=${components//$'\t'/ } entries=${named//$'\t'/ }
    fail "its libraries built in are ${built//$'\n'/; }, but the notices have entries for ${entries//$'\n'/; }"
  fi
  while IFS= read -r header; do
    library=${header%%, from *}
    package=${header#*, from }
    package=${package%% *}
    entry=$(notices_entry "$text" "$header")
    expression=$(jq -r --arg name "$library" --arg package "$package" '.components[]
      | select(.name == $name and any(.properties[]; .name == "gzpeek:debian-package" and .value == $package))
      | .licenses[] | .expression // .license.id' "$document")
    for licence in $(licence_names "$entry"); do
      id=$(spdx_of "$licence")
      words=$(grep -oE '[^ ()]+' <<<"$expression") || words=''
      grep -Fxq -- "$id" <<<"$words" ||
        fail "$library ($package) lacks $id ($licence, which the notices name for it): $expression"
    done
  done <<<"$headers"
fi

# glibc's start-up code is glibc to a scanner, whichever package it came from (the
# cross toolchains' libc6-dev-ARCH-cross are named after their source package).
for instance in $(grep -E '^libc6-dev' <<<"$instances" || true); do
  package=${instance%%:*}
  # shellcheck disable=SC2016 # dpkg-query's own field syntax
  version=$(in_build_root dpkg-query -W -f='${Version}' "$instance")
  # shellcheck disable=SC2310 # names_library: a predicate, called as one
  names_library glibc "$version" "$package" ||
    fail "does not name glibc $version ($package) among the libraries built in"
done

# shellcheck disable=SC2016 # dpkg-query's own field syntax
version=$(in_build_root dpkg-query -W -f='${Version}' "$zlib")
# shellcheck disable=SC2310 # names_library: a predicate, called as one
names_library zlib "$version" || fail "does not name zlib $version ($zlib)"
count=$(jq '.components | length' "$document")
echo "sbom: ${document##*/}: $count components, as the link loaded them; zlib $version"
