#!/usr/bin/env bash
# The self-test of checks/signature_test.sh: a copy of a signed release passes it; the
# same with SHA256SUMS signed by another key, with SHA256SUMS changed after signing,
# with a file that no longer matches SHA256SUMS, and with the signature left out, fail.
#
#   signature_selftest.sh DIST GNUPGHOME OTHER_KEY
#
# GNUPGHOME holds the secret part of OTHER_KEY, a key that did not sign DIST.
set -eu -o pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib/selftest.sh"
dist=$1 home=$2 other_key=$3
check=$here/../signature_test.sh

GNUPGHOME=$home gpg --batch --export "$other_key" >"$work/other.gpg"
# planted NAME: $work/NAME, a copy of the release's checksums, signature and key.
planted() {
  mkdir "$work/$1"
  cp "$dist/SHA256SUMS" "$dist/SHA256SUMS.sig" "$dist/gzpeek-release-key.gpg" "$work/$1/"
  # The files that SHA256SUMS lists, as links: the copy checks them without copying.
  awk '{ print $2 }' "$dist/SHA256SUMS" | while read -r file; do ln -s "$dist/$file" "$work/$1/$file"; done
}

planted right
expect_pass "the release as it is" "$check" "$work/right" "$work/other.gpg"
planted other-signer
GNUPGHOME=$home gpg --batch --yes --quiet --local-user "$other_key" --detach-sign \
  --output "$work/other-signer/SHA256SUMS.sig" "$work/other-signer/SHA256SUMS" 2>/dev/null
expect_fail "SHA256SUMS signed by another key" "gpgv refuses the release's signature" \
  "$check" "$work/other-signer" "$work/other.gpg"
planted changed
sed -i '1s/^./0/' "$work/changed/SHA256SUMS"
cmp -s "$dist/SHA256SUMS" "$work/changed/SHA256SUMS" && sed -i '1s/^./1/' "$work/changed/SHA256SUMS"
expect_fail "SHA256SUMS changed after signing" "refuses the release's signature" \
  "$check" "$work/changed" "$work/other.gpg"
planted stale
first=$(awk 'NR == 1 { print $2 }' "$dist/SHA256SUMS")
rm "$work/stale/$first"
printf 'other bytes' >"$work/stale/$first"
expect_fail "a file that SHA256SUMS no longer matches" "the files do not match SHA256SUMS" \
  "$check" "$work/stale" "$work/other.gpg"
planted unsigned
rm "$work/unsigned/SHA256SUMS.sig"
expect_fail "a release without its signature" "the release has no SHA256SUMS.sig" \
  "$check" "$work/unsigned" "$work/other.gpg"
selftest_done signature
