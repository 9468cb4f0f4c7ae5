#!/usr/bin/env bash
# The Windows files of a signed release, checked as Windows checks them: gzpeek.exe in
# each zip and each MSI carry an Authenticode signature that osslsigncode verifies up
# to CA, the test's certificate authority ("Signature verification: ok": its status
# alone is 0 even where a part of the check failed); and each, with one byte of its
# signed content changed, fails. A time stamp is verified up to CA too. With --expired,
# the signing certificate has expired since: each must also fail as verified without
# its time stamp. (That Wine installs the signed MSIs and runs their gzpeek.exe, the
# zip's own, is checks/installer_swap_test.sh's, on the same files.)
#
#   authenticode_test.sh CA DIST [--expired]
set -eu -o pipefail
ca=$(realpath "$1")
dist=$(cd "$2" && pwd)
expired=${3:-}
version=$(dpkg-parsechangelog -l "$(dirname "$0")/../packaging/changelog" -S Version)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "authenticode: $*" >&2
  exit 1
}
# verified FILE [OPTION...]: osslsigncode says the signature is over FILE's bytes and
# goes up to CA, and so does its time stamp where it has one.
verified() {
  osslsigncode verify -CAfile "$ca" -TSA-CAfile "$ca" "${@:2}" -in "$1" >"$work/verify.log" 2>&1 &&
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
  stamped=
  if [ "$expired" = --expired ]; then
    grep -q 'Timestamp Server Signature verification: ok' "$work/verify.log" ||
      { cat "$work/verify.log"; fail "$name: no time stamp that verifies up to $(basename "$ca")"; }
    # shellcheck disable=SC2310 # verified: a predicate, called as one
    ! verified "$file" -ignore-timestamp || fail "$name verifies without its time stamp, by a certificate that has expired"
    grep -q 'certificate has expired' "$work/verify.log" ||
      { cat "$work/verify.log"; fail "$name, without its time stamp, fails for another reason than the certificate's end"; }
    stamped=", by its time stamp (without it, the certificate has expired)"
  fi
  # A byte of text that the signature covers: the program's label, the MSI's maker.
  offset=$(grep -abo -m 1 -e 'Data: ' -e 'gzpeek developers' "$file" | head -n 1 | cut -d: -f1)
  [ -n "$offset" ] || fail "$name: no text to change in it"
  cp "$file" "$work/changed"
  printf 'Q' | dd of="$work/changed" bs=1 seek="$offset" conv=notrunc 2>/dev/null
  # shellcheck disable=SC2310 # verified: a predicate, called as one
  ! verified "$work/changed" || fail "$name, one byte changed, still verifies"
  echo "authenticode: $name: signed by $signer, verified up to the CA$stamped; with one byte changed, refused"
done
