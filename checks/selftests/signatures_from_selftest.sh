#!/usr/bin/env bash
# The self-test of a rebuild's attaching of a signed release's signatures
# (GZPEEK_SIGNATURES_FROM, packaging/signing.sh), on a signed release: its own
# SHA256SUMS and apt Release take their signatures; a SHA256SUMS, a Release and a
# gzpeek.exe each one byte off, as a rebuild that differs would make them, take none.
# (reprotest's rebuild in the release leg is the right rebuild, whole.)
#
#   signatures_from_selftest.sh DIST
set -eu -o pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib/selftest.sh"
signed=$(cd "$1" && pwd)
signing=$here/../../packaging/signing.sh
version=$(dpkg-parsechangelog -l "$here/../../packaging/changelog" -S Version)
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$("$here/../../packaging/source-date-epoch.sh")}
export SOURCE_DATE_EPOCH

# attach NAME FUNCTION ARGUMENT...: in a rebuild's folder $work/NAME, whose dist/ is
# the signed release's; the paths under dist/.
attach() {
  local name=$1
  shift
  (cd "$work/$name" && GZPEEK_SIGNATURES_FROM=$signed bash -c '. "$0" && "$@"' "$signing" "$@")
}
# rebuild NAME: $work/NAME/dist, the release's checksums and apt index.
rebuild() {
  mkdir -p "$work/$1/dist/apt/dists/stable"
  cp "$signed/SHA256SUMS" "$work/$1/dist/"
  cp "$signed/apt/dists/stable/Release" "$work/$1/dist/apt/dists/stable/"
}
# off_by_one FILE: one byte of FILE changed.
off_by_one() {
  local byte
  byte=$(head -c 1 "$1")
  local other=0
  [ "$byte" != 0 ] || other=1
  printf '%s' "$other" | dd of="$1" bs=1 count=1 conv=notrunc 2>/dev/null
}

rebuild same
expect_pass "the release's own SHA256SUMS" attach same signing_detach dist/SHA256SUMS
expect_pass "the release's own Release" attach same signing_clearsign dist/apt/dists/stable/Release dist/apt/dists/stable/InRelease
rebuild changed
off_by_one "$work/changed/dist/SHA256SUMS"
expect_fail "a SHA256SUMS one byte off" "is not a signature of this build's SHA256SUMS" \
  attach changed signing_detach dist/SHA256SUMS
off_by_one "$work/changed/dist/apt/dists/stable/Release"
expect_fail "a Release one byte off" "signs another text than this build's apt/dists/stable/Release" \
  attach changed signing_clearsign dist/apt/dists/stable/Release dist/apt/dists/stable/InRelease
expect_fail "a Release one byte off, by its detached signature" "is not a signature of this build's apt/dists/stable/Release" \
  attach changed signing_detach_armored dist/apt/dists/stable/Release dist/apt/dists/stable/Release.gpg

# A gzpeek.exe one byte off: the signed one without its signature, changed.
unzip -p "$signed/gzpeek-$version-win64.zip" "gzpeek-$version-win64/gzpeek.exe" >"$work/signed.exe"
osslsigncode remove-signature -in "$work/signed.exe" -out "$work/changed/gzpeek.exe" >/dev/null
offset=$(grep -abo -m 1 'Data: ' "$work/changed/gzpeek.exe" | head -n 1 | cut -d: -f1)
printf 'Q' | dd of="$work/changed/gzpeek.exe" bs=1 seek="$offset" conv=notrunc 2>/dev/null
expect_fail "a gzpeek.exe one byte off" "is not the signed one: the builds differ" \
  attach changed signing_authenticode gzpeek.exe "$work/signed.exe"
selftest_done "the signatures' attaching"
