#!/usr/bin/env bash
# The Windows files of a signed release, checked as Windows checks them: gzpeek.exe in
# each zip and each MSI carry an Authenticode signature that osslsigncode verifies up
# to CA, the test's certificate authority ("Signature verification: ok": its status
# alone is 0 even where a part of the check failed); and each, with one byte of its
# signed content changed, fails. (That Wine installs the signed MSIs and runs their
# gzpeek.exe, the zip's own, is checks/installer_swap_test.sh's, on the same files.)
#
#   authenticode_test.sh CA DIST
set -eu -o pipefail
ca=$(realpath "$1") dist=$(cd "$2" && pwd)
version=$(dpkg-parsechangelog -l "$(dirname "$0")/../packaging/changelog" -S Version)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "authenticode: $*" >&2
  exit 1
}
# verified FILE: osslsigncode says the signature is over FILE's bytes and goes up to CA.
verified() {
  osslsigncode verify -CAfile "$ca" -in "$1" >"$work/verify.log" 2>&1 &&
    grep -qx 'Signature verification: ok' "$work/verify.log"
}
files=()
for system in win32 win64; do
  zip=$dist/gzpeek-$version-$system.zip
  [ -f "$zip" ] || fail "the release has no $(basename "$zip")"
  unzip -p "$zip" "gzpeek-$version-$system/gzpeek.exe" >"$work/gzpeek-$system.exe"
  files+=("$work/gzpeek-$system.exe" "$dist/gzpeek-$version-$system.msi")
done
for file in "${files[@]}"; do
  name=$(basename "$file")
  # shellcheck disable=SC2310 # verified: a predicate, called as one
  verified "$file" || { cat "$work/verify.log"; fail "$name: no signature that verifies up to $(basename "$ca")"; }
  signer=$(sed -n 's/^[[:space:]]*Subject: //p' "$work/verify.log" | head -n 1)
  # A byte of text that the signature covers: the program's label, the MSI's maker.
  offset=$(grep -abo -m 1 -e 'Data: ' -e 'gzpeek developers' "$file" | head -n 1 | cut -d: -f1)
  [ -n "$offset" ] || fail "$name: no text to change in it"
  cp "$file" "$work/changed"
  printf 'Q' | dd of="$work/changed" bs=1 seek="$offset" conv=notrunc 2>/dev/null
  # shellcheck disable=SC2310 # verified: a predicate, called as one
  ! verified "$work/changed" || fail "$name, one byte changed, still verifies"
  echo "authenticode: $name: signed by $signer, verified up to the CA; with one byte changed, refused"
done
