#!/usr/bin/env bash
# A signed release's checksums, verified as a user verifies them: gpgv and sqv accept
# SHA256SUMS.sig with the keyring the release ships, gzpeek-release-key.gpg, and
# SHA256SUMS then matches the files; each refuses SHA256SUMS changed by one byte, and
# the signature checked against another key's keyring.
#
#   signature_test.sh DIST OTHER_KEYRING
#
# OTHER_KEYRING is a binary keyring of a key that did not sign the release.
set -eu -o pipefail
dist=$(cd "$1" && pwd)
other=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "signature: $*" >&2
  exit 1
}
for file in SHA256SUMS SHA256SUMS.sig gzpeek-release-key.gpg; do
  [ -s "$dist/$file" ] || fail "the release has no $file"
done
keyring=$dist/gzpeek-release-key.gpg

# verify TOOL KEYRING SUMS: true if TOOL accepts the signature of SUMS. gpgv takes a
# keyring path with a slash as a file, not as a name in ~/.gnupg.
verify() {
  case "$1" in
  gpgv) gpgv --keyring "$2" "$dist/SHA256SUMS.sig" "$3" >"$work/$1.log" 2>&1 ;;
  sqv) sqv --keyring "$2" "$dist/SHA256SUMS.sig" "$3" >"$work/$1.log" 2>&1 ;;
  esac
}
cp "$dist/SHA256SUMS" "$work/changed"
printf ' ' >>"$work/changed"
for tool in gpgv sqv; do
  # shellcheck disable=SC2310 # verify: a predicate, called as one
  verify "$tool" "$keyring" "$dist/SHA256SUMS" || { cat "$work/$tool.log" >&2; fail "$tool refuses the release's signature"; }
  # shellcheck disable=SC2310 # verify: a predicate, called as one
  ! verify "$tool" "$keyring" "$work/changed" || fail "$tool accepts the signature over a changed SHA256SUMS"
  # shellcheck disable=SC2310 # verify: a predicate, called as one
  ! verify "$tool" "$other" "$dist/SHA256SUMS" || fail "$tool accepts the signature with another key"
done
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "the files do not match SHA256SUMS"
fingerprint=$(sqv --keyring "$keyring" "$dist/SHA256SUMS.sig" "$dist/SHA256SUMS")
echo "signature: SHA256SUMS signed by $fingerprint: gpgv and sqv accept it, and refuse a changed SHA256SUMS and another key"
