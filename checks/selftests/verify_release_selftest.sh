#!/usr/bin/env bash
# The self-test of packaging/verify-release.sh, the release's check of what it
# publishes: a copy of a signed release must pass it; copies wrong in one way each
# must fail it, named: a signature, a file, an apt index or a .deb of the apt
# repository changed, a file that SHA256SUMS does not list, an MSI without its
# signature, the release checked against another authority, and a folder whose
# SHA256SUMS lists nothing. With KEY (CHAIN's) and a time-stamping server whose
# authority TSA_CA neither CHAIN nor the system holds: an MSI signed again with its
# stamp must fail, unless the check is given TSA_CA.
#
#   verify_release_selftest.sh DIST CHAIN [KEY TSA_URL TSA_CA]
set -eu -o pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib/selftest.sh"
dist=$(cd "$1" && pwd) chain=$2 key=${3:-} tsa_url=${4:-} tsa_ca=${5:-}
check=$here/../../packaging/verify-release.sh

# copy NAME: $work/NAME, a copy of the release (linked_copy).
copy() {
  linked_copy "$dist" "$work/$1"
}
before=$(tree_digest "$dist")
# flipped FILE: one byte of FILE's signature changed: near the end of a binary one, in
# the first line of an armoured one's base64.
flipped() {
  python3 -c 'import sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
at = len(data) - 5
if data.startswith(b"-----BEGIN"):
    at = data.index(b"\n\n") + 12
    data[at] = ord("A") if data[at] != ord("A") else ord("B")
else:
    data[at] ^= 0xFF
open(path + ".new", "wb").write(data)' "$1"
  mv "$1.new" "$1"
}

copy right
expect_pass "the signed release" "$check" "$work/right" "$chain"
copy sig; flipped "$work/sig/SHA256SUMS.sig"
expect_fail "SHA256SUMS.sig one byte off" "gpgv refuses SHA256SUMS.sig" "$check" "$work/sig" "$chain"
copy in-release; sed -i 's/^Origin: gzpeek$/Origin: gzpeeK/' "$work/in-release/apt/dists/stable/InRelease"
expect_fail "InRelease changed after signing" "gpgv refuses InRelease" "$check" "$work/in-release" "$chain"
copy release-gpg; flipped "$work/release-gpg/apt/dists/stable/Release.gpg"
expect_fail "Release.gpg one byte off" "gpgv refuses Release.gpg" "$check" "$work/release-gpg" "$chain"
copy packages
indices=("$work/packages"/apt/dists/stable/main/binary-*/Packages.gz)
zcat "${indices[0]}" | sed '0,/^Description: /s/^Description: ./Description: X/' | gzip -9n >"$work/Packages.gz"
mv "$work/Packages.gz" "${indices[0]}"
expect_fail "a Packages index changed after signing" "an index of apt/ does not match its Release" "$check" "$work/packages" "$chain"
copy pool
debs=("$work/pool"/apt/pool/main/g/gzpeek/*.deb)
detach "${debs[0]}"
printf ' ' >>"${debs[0]}"
expect_fail "a .deb of the repository changed after its index" "a .deb of apt/ does not match its index" "$check" "$work/pool" "$chain"
copy changed
sboms=("$work/changed"/*.cdx.json)
detach "${sboms[0]}"
printf ' ' >>"${sboms[0]}"
expect_fail "a file changed after SHA256SUMS" "a file does not match SHA256SUMS" "$check" "$work/changed" "$chain"
copy unlisted; touch "$work/unlisted/notes.txt"
expect_fail "a file that SHA256SUMS does not list" "SHA256SUMS lists" "$check" "$work/unlisted" "$chain"
copy unsigned
msis=("$work/unsigned"/*.msi)
osslsigncode remove-signature -in "${msis[0]}" -out "$work/unsigned.msi" >/dev/null
mv "$work/unsigned.msi" "${msis[0]}"
expect_fail "an MSI without its signature" "the Authenticode signature of $(basename "${msis[0]}") does not verify" "$check" "$work/unsigned" "$chain"
# Another authority: a chain whose certificates after the first are of another CA.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/other.key" -out "$work/other-ca.pem" -days 30 \
  -subj "/CN=another authority" -addext basicConstraints=critical,CA:TRUE 2>/dev/null
awk '/-----BEGIN CERTIFICATE-----/ { n++ } n == 1' "$chain" | cat - "$work/other-ca.pem" >"$work/other-chain.pem"
expect_fail "another authority's chain" "does not verify up to the authorities of other-chain.pem" \
  "$check" "$work/right" "$work/other-chain.pem"
if [ -n "$key" ]; then
  # The MSI signed anew, its signature valid and its time stamp of another authority.
  copy other-stamp
  msis=("$work/other-stamp"/*.msi)
  osslsigncode remove-signature -in "${msis[0]}" -out "$work/bare.msi" >/dev/null
  osslsigncode sign -certs "$chain" -key "$key" -h sha256 -n gzpeek -ts "$tsa_url" \
    -in "$work/bare.msi" -out "$work/other-stamp.msi" >"$work/sign.log" 2>&1 || { cat "$work/sign.log"; exit 1; }
  mv "$work/other-stamp.msi" "${msis[0]}"
  expect_fail "an MSI whose time stamp is of an authority it is not given" "the time stamp of ${msis[0]##*/} does not verify" \
    "$check" "$work/other-stamp" "$chain"
  # Given that authority, the stamp verifies, and the check goes on to the checksums,
  # which the new signature changed.
  expect_fail "the same, its authority given" "a file does not match SHA256SUMS" \
    "$check" "$work/other-stamp" "$chain" "$tsa_ca"
fi
mkdir "$work/nothing"
: >"$work/nothing/SHA256SUMS"
expect_fail "a SHA256SUMS that lists nothing" "SHA256SUMS lists no file" "$check" "$work/nothing"
after=$(tree_digest "$dist")
[ "$after" = "$before" ] ||
  { echo "selftest: a stand-in changed the release itself"; exit 1; }
selftest_done "release check"
