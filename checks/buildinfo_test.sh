#!/usr/bin/env bash
# The release's record for rebuilders (gzpeek_VERSION_ARCH.buildinfo) held to the
# truth: its source, version, build architecture and SOURCE_DATE_EPOCH are the
# release's; it lists every package that the release's build needs (each machine's
# zlib and libc, the compilers, MinGW-w64, wixl, CMake, ...), glibc-source among them;
# each package it lists is at the version installed here (glibc-source: the shipped
# one's); and each library version that an SBOM or a notices file of the release
# names is the version it lists for that package.
#
#   buildinfo_test.sh DIST
set -eu -o pipefail
dist=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
export LC_ALL=C
. "$here/../scripts/lib/deps.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "buildinfo: $*" >&2
  exit 1
}
version=$(dpkg-parsechangelog -l "$here/../packaging/changelog" -S Version)
own=$(dpkg --print-architecture)
record=$dist/gzpeek_${version}_$own.buildinfo
[ -f "$record" ] || fail "the release holds no $(basename "$record")"
for expected in "Source: gzpeek" "Version: $version" "Build-Architecture: $own"; do
  grep -qx "$expected" "$record" || fail "it does not say $expected"
done
epoch=$(tar -xzOf "$dist/gzpeek-$version.tar.gz" "gzpeek-$version/SOURCE_DATE_EPOCH")
grep -qx " SOURCE_DATE_EPOCH=\"$epoch\"" "$record" || fail "its Environment does not give the tarball's SOURCE_DATE_EPOCH, $epoch"

# The packages, NAME[:ARCH] VERSION a line.
sed -n '/^Installed-Build-Depends:/,/^[^ ]/{ s/^ \([^ ]*\) (= \([^)]*\)),*$/\1 \2/p }' "$record" >"$work/listed"
[ -s "$work/listed" ] || fail "it lists no package"
needed=$(packages_for release-build)
while read -r package; do
  awk -v name="$package" '$1 == name { found = 1 } END { exit !found }' "$work/listed" ||
    fail "it lists no $package, which the release's build needs"
done <<<"$needed"
glibc_source=$(find "$dist" -maxdepth 1 -name 'glibc-source_*_all.deb' | head -n 1)
shipped=$(dpkg-deb -f "$glibc_source" Version)
listed_glibc=$(awk '$1 == "glibc-source" { print $2 }' "$work/listed")
grep -qxF "glibc-source $shipped" "$work/listed" ||
  fail "it lists glibc-source $listed_glibc, where the release ships ${glibc_source##*/}"
# Every installed package's version, as NAME ARCHITECTURE VERSION; a bare name in the
# record is this machine's package or one for all architectures, NAME:ARCH another's.
dpkg-query -W -f '${db:Status-Abbrev} ${Package} ${Architecture} ${Version}\n' |
  awk '$1 ~ /^.i/ { print $2, $3, $4 }' >"$work/installed"
awk -v own="$own" '
  FILENAME == ARGV[1] { version[$1 " " $2] = $3; next }
  $1 == "glibc-source" { next }
  {
    name = $1; split(name, part, ":")
    if (name ~ /:/) found = version[part[1] " " part[2]]
    else found = ((name " " own) in version) ? version[name " " own] : version[name " all"]
    if (found == "") { print "it lists " name ", which is not installed here"; exit 1 }
    if (found != $2) { print "it lists " name " " $2 ", where " found " is installed"; exit 1 }
  }' "$work/installed" "$work/listed" >"$work/unlike" || fail "$(<"$work/unlike")"

# names WHERE PACKAGE VERSION: a library of PACKAGE (any architecture's) at VERSION, as
# WHERE names it, is what the record lists.
names() {
  awk -v name="$2" -v version="$3" '($1 == name || index($1, name ":") == 1) && $2 == version { found = 1 } END { exit !found }' \
    "$work/listed" || fail "$1 names $2 $3, which the record does not list"
}
sboms=0
for sbom in "$dist"/*.cdx.json; do
  # Read whole first: jq's failure stops the check, where a loop fed by it would pass.
  components=$(jq -r '.components[] | [(.properties[]? | select(.name == "gzpeek:debian-package") | .value), .version] | select(length == 2) | @tsv' "$sbom") ||
    fail "jq cannot read ${sbom##*/}"
  [ -n "$components" ] || fail "${sbom##*/} names no library with its Debian package"
  while IFS=$'\t' read -r package library_version; do
    names "${sbom##*/}" "$package" "$library_version"
  done <<<"$components"
  sboms=$((sboms + 1))
done
notices=0
for archive in "$dist"/gzpeek-"$version"-win*.zip "$dist"/gzpeek-"$version"-linux-*.tar.gz; do
  top=$(basename "$archive")
  top=${top%.zip}
  top=${top%.tar.gz}
  case "$archive" in
  *.zip) unzip -p "$archive" "$top/THIRD-PARTY-NOTICES.txt" >"$work/notices" ;;
  *) tar -xzOf "$archive" "$top/THIRD-PARTY-NOTICES" >"$work/notices" ;;
  esac
  # Each entry's header, "LIBRARY, from PACKAGE VERSION", underlined with = signs.
  tr -d '\r' <"$work/notices" | awk '/^=+$/ && previous ~ /, from / { n = split(previous, word, " "); print word[n - 1], word[n] }
    { previous = $0 }' >"$work/headers"
  [ -s "$work/headers" ] || fail "the notices of ${archive##*/} have no entry"
  while read -r package library_version; do
    names "the notices of ${archive##*/}" "$package" "$library_version"
  done <"$work/headers"
  notices=$((notices + 1))
done
listed_count=$(wc -l <"$work/listed")
echo "buildinfo: $listed_count packages at their installed versions, every one the build needs; $sboms SBOMs and $notices notices name the versions it lists"
