#!/usr/bin/env bash
# The self-test of checks/authenticode_test.sh: a signed release's Windows files pass
# it; the same with gzpeek.exe unsigned in the win64 zip, and with the win32 MSI
# signed for a certificate of another authority, fail. With STAMPED, a release
# time-stamped and signed by a certificate that has expired since, only --expired is
# tried: STAMPED passes it; DIST, which has no time stamps, fails it; and so does
# STAMPED with its win32 MSI signed again, time-stamped by TSA_URL, for CERT and KEY,
# a certificate that has not expired.
#
#   authenticode_selftest.sh CA DIST [STAMPED TSA_URL CERT KEY]
set -eu -o pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib/selftest.sh"
ca=$1 dist=$2 stamped=${3:-} tsa_url=${4:-} cert=${5:-} key=${6:-}
check=$here/../authenticode_test.sh

if [ -n "$stamped" ]; then
  expect_pass "a time-stamped release, its certificate expired" "$check" "$ca" "$stamped" --expired
  expect_fail "a release without time stamps, as one whose certificate expired" "no time stamp that verifies" \
    "$check" "$ca" "$dist" --expired
  mkdir "$work/unexpired"
  cp "$stamped"/*.zip "$stamped"/*.msi "$work/unexpired/"
  msis=("$work/unexpired"/*-win32.msi)
  osslsigncode remove-signature -in "${msis[0]}" -out "$work/bare.msi" >/dev/null
  rm "${msis[0]}"
  osslsigncode sign -certs "$cert" -key "$key" -h sha256 -ts "$tsa_url" -in "$work/bare.msi" -out "${msis[0]}" >/dev/null
  expect_fail "a time-stamped MSI whose certificate has not expired, as one whose has" \
    "verifies without its time stamp, by a certificate that has expired" "$check" "$ca" "$work/unexpired" --expired
  selftest_done "authenticode (--expired)"
  exit 0
fi
version=$(dpkg-parsechangelog -l "$here/../../packaging/changelog" -S Version)

# planted NAME: $work/NAME, the release's zips and MSIs.
planted() {
  mkdir "$work/$1"
  cp "$dist"/gzpeek-"$version"-win*.zip "$dist"/gzpeek-"$version"-win*.msi "$work/$1/"
}
planted right
expect_pass "the release's Windows files" "$check" "$ca" "$work/right"

planted unsigned-exe
top=gzpeek-$version-win64
(cd "$work" && unzip -q "unsigned-exe/$top.zip" "$top/gzpeek.exe" &&
  osslsigncode remove-signature -in "$top/gzpeek.exe" -out gzpeek.exe >/dev/null &&
  mv gzpeek.exe "$top/gzpeek.exe" && zip -q "unsigned-exe/$top.zip" "$top/gzpeek.exe")
expect_fail "gzpeek.exe unsigned in the win64 zip" "gzpeek-win64.exe: no signature that verifies" \
  "$check" "$ca" "$work/unsigned-exe"

planted other-authority
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/other.key" -out "$work/other.pem" -days 2 \
  -subj "/CN=another authority" -addext extendedKeyUsage=codeSigning 2>/dev/null
msi=$work/other-authority/gzpeek-$version-win32.msi
osslsigncode remove-signature -in "$msi" -out "$work/bare.msi" >/dev/null
osslsigncode sign -certs "$work/other.pem" -key "$work/other.key" -h sha256 -in "$work/bare.msi" -out "$work/other.msi" >/dev/null
mv "$work/other.msi" "$msi"
expect_fail "the win32 MSI signed under another authority" "gzpeek-$version-win32.msi: no signature that verifies" \
  "$check" "$ca" "$work/other-authority"
selftest_done authenticode
