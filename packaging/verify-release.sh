#!/usr/bin/env bash
# Checks a release folder as its users check it, and fails at the first fault, in one
# line that names it:
# - with CHAIN (a PEM file: the code-signing certificate and the certificates that
#   issued it), gzpeek.exe in each Windows zip and each MSI has an Authenticode
#   signature that osslsigncode verifies, and its time stamp where it has one, up to a
#   certificate authority of CHAIN, of TSA_CA (the time-stamping server's) or of the
#   system: a time stamp that does not verify fails it too, since once the
#   certificate expires the signature stands on the stamp alone;
# - SHA256SUMS lists every file of the folder but the signatures, the key and apt/,
#   and each one matches it;
# - where the folder ships the OpenPGP key (gzpeek-release-key.gpg), gpgv accepts
#   SHA256SUMS.sig over SHA256SUMS with that key alone; and where it holds the apt
#   repository (a downloader's copy may not), its InRelease and Release.gpg over its
#   Release; InRelease signs that Release, Release's digests are those of the indices
#   it lists, and theirs those of the .debs.
#
#   packaging/verify-release.sh DIST [CHAIN [TSA_CA]]
set -eu -o pipefail
. "$(dirname "$0")/signing.sh"
dist=$1 chain=${2:-} tsa_ca=${3:-}
export LC_ALL=C
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fault() {
  echo "release: $(basename "$dist") fails its check: $*" >&2
  exit 1
}
[ -f "$dist/SHA256SUMS" ] || fault "there is no SHA256SUMS"

if [ -n "$chain" ]; then
  # The authorities: the certificate authorities of CHAIN and TSA_CA, and the
  # system's, as the release's signing takes them.
  signing_work=$work GZPEEK_TIMESTAMP_CA=$tsa_ca signing_authorities "$chain"
  authorities="${chain##*/}${tsa_ca:+, ${tsa_ca##*/}}"
  windows=()
  for zip in "$dist"/*.zip; do
    [ -f "$zip" ] || continue
    name=$(basename "$zip" .zip)
    unzip -p "$zip" "$name/gzpeek.exe" >"$work/$name.exe" || fault "$(basename "$zip") holds no $name/gzpeek.exe"
    windows+=("$work/$name.exe")
  done
  for msi in "$dist"/*.msi; do
    [ ! -f "$msi" ] || windows+=("$msi")
  done
  [ ${#windows[@]} -gt 0 ] || fault "there is no Windows file to verify"
  for file in "${windows[@]}"; do
    shown=$(basename "$file")
    [[ $file != "$work"/* ]] || shown="gzpeek.exe of ${shown%.exe}.zip"
    said=$(osslsigncode verify -CAfile "$work/authorities.pem" -TSA-CAfile "$work/authorities.pem" -in "$file" 2>&1) || true
    if ! grep -qx 'Signature verification: ok' <<<"$said"; then
      first=$(grep -m 1 -iE 'error|fail' <<<"$said") || first="no signature"
      fault "the Authenticode signature of $shown does not verify up to the authorities of $authorities: $first"
    fi
    # osslsigncode says so, and still ends well, of a stamp it cannot verify.
    if grep -q '^Timestamp Server Signature verification:' <<<"$said" &&
      ! grep -qx 'Timestamp Server Signature verification: ok' <<<"$said"; then
      first=$(grep -m 1 -iE 'error' <<<"$said") || first="no word"
      fault "the time stamp of $shown does not verify up to the authorities of $authorities or the system's (once the certificate expires, the signature stands on it alone): $first"
    fi
  done
  echo "release: the Authenticode signatures of ${#windows[@]} Windows files, and their time stamps, verify up to the authorities of $authorities"
fi

# Every file listed, each matching; the signatures, the key and apt/ come after the
# checksums.
listed=$(sed 's/^[0-9a-f]\{64\}  //' "$dist/SHA256SUMS" | sort)
[ -n "$listed" ] || fault "SHA256SUMS lists no file"
held=$(cd "$dist" && find . -mindepth 1 -maxdepth 1 -printf '%P\n' |
  { grep -vxE 'SHA256SUMS|SHA256SUMS\.sig|gzpeek-release-key\.gpg|apt' || true; } | sort)
[ "$listed" = "$held" ] ||
  fault "SHA256SUMS lists ${listed//$'\n'/ } where the folder holds ${held//$'\n'/ }"
# mismatch WHAT: fails, saying WHAT and the first line of sha256sum's complaint.
mismatch() {
  local first=
  read -r first <"$work/sums" || true
  fault "$1: $first"
}
# shellcheck disable=SC2310 # mismatch: it only reads a line, then fails
(cd "$dist" && sha256sum --quiet --strict -c SHA256SUMS) >"$work/sums" 2>&1 ||
  mismatch "a file does not match SHA256SUMS"
mapfile -t files <<<"$listed"
echo "release: SHA256SUMS lists and matches all ${#files[@]} files"

keyring=$dist/gzpeek-release-key.gpg
if [ -f "$keyring" ]; then
  # verified SIGNATURE [FILE]: gpgv accepts it, with the shipped key alone.
  verified() {
    gpgv --keyring "$keyring" "$@" >"$work/gpgv" 2>&1 && return 0
    local why
    why=$(grep -m 1 -vE '^gpgv: (Signature made|  +using)' "$work/gpgv") || why=
    fault "gpgv refuses ${1##*/} with gzpeek-release-key.gpg: $why"
  }
  verified "$dist/SHA256SUMS.sig" "$dist/SHA256SUMS"
  # The apt repository: each suite's Release signed both ways over, its digests those
  # of the indices it lists, and each index's those of the .debs in pool/.
  suites=()
  if [ -d "$dist/apt" ]; then
    suites=("$dist"/apt/dists/*/Release)
    [ -f "${suites[0]}" ] || fault "there is no apt/dists/SUITE/Release"
  else
    echo "release: no apt/ beside the files (a downloader's copy): the apt repository is not checked"
  fi
  for release in ${suites[@]+"${suites[@]}"}; do
    suite=$(dirname "$release")
    verified "$suite/Release.gpg" "$release"
    verified "$suite/InRelease"
    gpgv --keyring "$keyring" --output - "$suite/InRelease" 2>/dev/null | cmp -s - "$release" ||
      fault "apt's InRelease signs another text than its Release"
    # Release's SHA256 section: " DIGEST SIZE NAME" lines, as apt checks them.
    awk '/^SHA256:/ { on = 1; next } /^[^ ]/ { on = 0 } on { print $1 "  " $3 }' "$release" >"$work/release-sums"
    [ -s "$work/release-sums" ] || fault "apt's Release lists no SHA256 digests"
    # shellcheck disable=SC2310 # mismatch: it only reads a line, then fails
    (cd "$suite" && sha256sum --quiet --strict -c "$work/release-sums") >"$work/sums" 2>&1 ||
      mismatch "an index of apt/ does not match its Release"
    sed -n 's,^.*  \(.*/Packages\.gz\)$,\1,p' "$work/release-sums" >"$work/indexes"
    [ -s "$work/indexes" ] || fault "apt's Release lists no Packages.gz index"
    while read -r index; do
      zcat "$suite/$index" | awk '/^Filename: / { name = $2 } /^SHA256: / { print $2 "  " name }' >"$work/pool-sums"
      [ -s "$work/pool-sums" ] || fault "apt's $index lists no package"
      # shellcheck disable=SC2310 # mismatch: it only reads a line, then fails
      (cd "$dist/apt" && sha256sum --quiet --strict -c "$work/pool-sums") >"$work/sums" 2>&1 ||
        mismatch "a .deb of apt/ does not match its index"
    done <"$work/indexes"
  done
  if [ ${#suites[@]} -gt 0 ]; then
    echo "release: gpgv accepts SHA256SUMS.sig, and apt's InRelease and Release.gpg, with the release's key"
  else
    echo "release: gpgv accepts SHA256SUMS.sig with the release's key"
  fi
fi
