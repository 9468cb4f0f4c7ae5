#!/usr/bin/env bash
# The release's record for rebuilders (gzpeek_VERSION_ARCH.buildinfo) held to the
# truth: its source, version, build architecture and SOURCE_DATE_EPOCH are the
# release's; it lists exactly the packages installed in ROOT, the release root that
# built it, each at its installed version, and glibc-source at the shipped one's; the
# archive that ROOT's apt reads serves every version it lists; it gives the Date of
# each of ROOT's suites as ROOT's apt lists hold it; and each library version that an
# SBOM or a notices file of the release names is the version it lists for that
# package.
#
#   buildinfo_test.sh DIST ROOT
set -eu -o pipefail
dist=$(cd "$1" && pwd)
root=$2
here=$(cd "$(dirname "$0")" && pwd)
export LC_ALL=C
. "$here/../packaging/release-root.sh"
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
glibc_source=$(find "$dist" -maxdepth 1 -name 'glibc-source_*_all.deb' | head -n 1)
shipped=$(dpkg-deb -f "$glibc_source" Version)
listed_glibc=$(awk '$1 == "glibc-source" { print $2 }' "$work/listed")
grep -qxF "glibc-source $shipped" "$work/listed" ||
  fail "it lists glibc-source $listed_glibc, where the release ships ${glibc_source##*/}"
# Every package installed in the root, NAME[:ARCH] VERSION as the record names it: a
# bare name is this machine's package or one for all architectures.
dpkg-query --admindir="$root/var/lib/dpkg" -W -f '${db:Status-Abbrev} ${Package} ${Architecture} ${Version}\n' |
  awk -v own="$own" '$1 ~ /^.i/ { print ($3 == own || $3 == "all" ? $2 : $2 ":" $3), $4 }' | sort >"$work/installed"
[ -s "$work/installed" ] || fail "dpkg lists no package installed in $root"
grep -v '^glibc-source ' "$work/listed" | sort >"$work/listed-installed"
# The first five of each, read whole: head's early exit would end the check unsaid.
missing=$(comm -23 "$work/installed" "$work/listed-installed" | awk 'NR <= 5')
[ -z "$missing" ] || fail "it lists no ${missing//$'\n'/, }, which the root has installed"
unlike=$(comm -13 "$work/installed" "$work/listed-installed" | awk 'NR <= 5')
[ -z "$unlike" ] || fail "it lists ${unlike//$'\n'/, }, which the root does not have installed at that version"
# Each version, as the root's apt sees the archive: apt-cache madison names it.
cut -d' ' -f1 "$work/listed" >"$work/names"
mapfile -t names <"$work/names"
# shellcheck disable=SC2310 # in_release_root: one command, its status kept
in_release_root "$root" -- apt-cache madison "${names[@]}" >"$work/madison" 2>"$work/madison.err" ||
  fail "apt-cache madison failed in the root: $(<"$work/madison.err")"
awk -F'|' '{ gsub(/ /, "", $1); gsub(/ /, "", $2); print $1, $2 }' "$work/madison" | sort -u >"$work/served"
unserved=$(sort "$work/listed" | while read -r name listed_version; do
  grep -qxF "$name $listed_version" "$work/served" || echo "$name $listed_version"
done | awk 'NR <= 5')
[ -z "$unserved" ] || fail "it lists ${unserved//$'\n'/, }, which the archive does not serve (apt-cache madison in the root)"
# The archive's state: the Date of each suite, as the root's lists hold it.
for release in "$root"/var/lib/apt/lists/*_InRelease; do
  [ -f "$release" ] || continue
  sed -n '/^-----BEGIN PGP SIGNATURE/q; s/^Codename: //p; s/^Date: //p' "$release" | paste -sd ' '
done | sort | sed 's/^/ /' >"$work/dates"
[ -s "$work/dates" ] || fail "the root holds no InRelease file"
sed -n '/^X-Archive-Dates:/,/^[^ ]/{ /^ /p }' "$record" >"$work/dates-listed"
if ! cmp -s "$work/dates" "$work/dates-listed"; then
  listed_dates=$(paste -sd ';' "$work/dates-listed")
  root_dates=$(paste -sd ';' "$work/dates")
  fail "its X-Archive-Dates are not the root's: $listed_dates, where the root's are $root_dates"
fi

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
echo "buildinfo: $listed_count packages, exactly those of the release root at their installed versions, each served by the archive; $sboms SBOMs and $notices notices name the versions it lists"
