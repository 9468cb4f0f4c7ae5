#!/usr/bin/env bash
# Checks a release folder as its users check it, and fails at the first fault, in one
# line that names it:
# - with CHAIN (a PEM file: the code-signing certificate, then the certificates that
#   issued it), gzpeek.exe in each Windows zip and each MSI has an Authenticode
#   signature that osslsigncode verifies up to a certificate authority of CHAIN or of
#   the system;
# - SHA256SUMS lists every file of the folder but the signatures, the key and apt/,
#   and each one matches it;
# - where the folder ships the OpenPGP key (gzpeek-release-key.gpg), gpgv accepts
#   SHA256SUMS.sig over SHA256SUMS, and the apt repository's InRelease and
#   Release.gpg over its Release, with that key alone; InRelease signs that Release,
#   and Release's digests are those of the files it lists.
#
#   packaging/verify-release.sh DIST [CHAIN]
set -eu -o pipefail
dist=$1 chain=${2:-}
export LC_ALL=C
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fault() {
  echo "release: $(basename "$dist") fails its check: $*" >&2
  exit 1
}
[ -f "$dist/SHA256SUMS" ] || fault "there is no SHA256SUMS"

if [ -n "$chain" ]; then
  # The authorities: every certificate of CHAIN after the first, and the system's.
  awk '/-----BEGIN CERTIFICATE-----/ { n++ } n > 1' "$chain" >"$work/authorities.pem"
  [ ! -r /etc/ssl/certs/ca-certificates.crt ] || cat /etc/ssl/certs/ca-certificates.crt >>"$work/authorities.pem"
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
    said=$(osslsigncode verify -CAfile "$work/authorities.pem" -in "$file" 2>&1) || true
    grep -qx 'Signature verification: ok' <<<"$said" ||
      fault "the Authenticode signature of $shown does not verify up to the authorities of $(basename "$chain"): $(grep -m 1 -iE 'error|fail' <<<"$said" || echo "no signature")"
  done
  echo "release: the Authenticode signatures of ${#windows[@]} Windows files verify up to $(basename "$chain")'s authorities"
fi

# Every file listed, each matching; the signatures, the key and apt/ come after the
# checksums.
listed=$(sed 's/^[0-9a-f]\{64\}  //' "$dist/SHA256SUMS" | sort)
held=$(cd "$dist" && find . -mindepth 1 -maxdepth 1 -printf '%P\n' |
  { grep -vxE 'SHA256SUMS|SHA256SUMS\.sig|gzpeek-release-key\.gpg|apt' || true; } | sort)
[ "$listed" = "$held" ] ||
  fault "SHA256SUMS lists $(tr '\n' ' ' <<<"$listed")where the folder holds $(tr '\n' ' ' <<<"$held")"
(cd "$dist" && sha256sum --quiet --strict -c SHA256SUMS) >"$work/sums" 2>&1 ||
  fault "a file does not match SHA256SUMS: $(head -n 1 "$work/sums")"
echo "release: SHA256SUMS lists and matches all $(wc -l <<<"$listed") files"

key=$dist/gzpeek-release-key.gpg
if [ -f "$key" ]; then
  # verified SIGNATURE [FILE]: gpgv accepts it, with the shipped key alone.
  verified() {
    gpgv --keyring "$key" "$@" >"$work/gpgv" 2>&1 ||
      fault "gpgv refuses $(basename "$1") with gzpeek-release-key.gpg: $(grep -m 1 -vE '^gpgv: (Signature made|  +using)' "$work/gpgv")"
  }
  verified "$dist/SHA256SUMS.sig" "$dist/SHA256SUMS"
  apt=$dist/apt
  [ -f "$apt/Release" ] || fault "there is no apt/Release"
  verified "$apt/Release.gpg" "$apt/Release"
  verified "$apt/InRelease"
  gpgv --keyring "$key" --output - "$apt/InRelease" 2>/dev/null | cmp -s - "$apt/Release" ||
    fault "apt/InRelease signs another text than apt/Release"
  # Release's SHA256 section: " DIGEST SIZE NAME" lines, as apt checks them.
  awk '/^SHA256:/ { on = 1; next } /^[^ ]/ { on = 0 } on { print $1 "  " $3 }' "$apt/Release" >"$work/release-sums"
  [ -s "$work/release-sums" ] || fault "apt/Release lists no SHA256 digests"
  (cd "$apt" && sha256sum --quiet --strict -c "$work/release-sums") >"$work/sums" 2>&1 ||
    fault "a file of apt/ does not match apt/Release: $(head -n 1 "$work/sums")"
  echo "release: gpgv accepts SHA256SUMS.sig, apt/InRelease and apt/Release.gpg with the release's key"
fi
