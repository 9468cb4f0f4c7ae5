#!/usr/bin/env bash
# Makes a release in dist/: for each machine of machines.txt that it ships, a
# Debian package (glibc and zlib shared, GCC's C++ runtime built in, Debian's
# hardening flags), built by Debian's compiler for it, and a Linux tarball with a
# fully static program (glibc, GCC's runtime and zlib built in); glibc's complete
# source, Debian's glibc-source package, as the archive serves it; the 32-bit and
# 64-bit Windows zips and installers (MSI); a CycloneDX SBOM beside each program
# (ARTIFACT.cdx.json), the source tarball, a record of what built them for rebuilders
# (gzpeek_VERSION_ARCH.buildinfo, Debian's form) and SHA256SUMS over them. With the
# publisher's keys (packaging/signing.sh says which settings name them): an OpenPGP
# key signs SHA256SUMS (SHA256SUMS.sig, with the public key gzpeek-release-key.gpg
# beside it) and an apt repository of the .debs, apt/; an Authenticode certificate
# signs gzpeek.exe, before the zips and MSIs take it, and each MSI. Everything is
# built in the release root (packaging/release-root.sh), a Debian 12 root made from the
# archive whatever Debian this machine runs, through packaging/release-build.sh; the
# signing runs here, between its parts, so that the keys never enter the root. Two runs
# on the same sources (and the same keys), at other paths and times, on any Debian,
# give the same bytes.
# The release is made in build/release/dist and becomes dist/ only once
# packaging/verify-release.sh has checked it as users will.
#
#   packaging/release.sh
#
# Run it in a clean checkout or in an unpacked source tarball. Each step's output goes
# to a log of its own; a step that fails is named, with the end of its log. Every time
# stamp is the one packaging/source-date-epoch.sh prints. Every preset is configured
# afresh, so that nothing left in build/ from other work goes into a release, and
# everything runs in the C locale, so that no list or text depends on the caller's.
export LC_ALL=C
set -eu -o pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh
. scripts/lib/checkout.sh
. packaging/release-root.sh
. packaging/signing.sh
# The keys reach the signing alone: no build step, compiler or check inherits them.
signing_unexport

require_purposes release-build
umask 022  # the same file and folder modes whatever the caller's umask

# shellcheck disable=SC2310 # in_own_checkout: a predicate, called as one
if in_own_checkout; then
  changed=$(git status --porcelain --untracked-files=no)
  if [ -n "$changed" ]; then
    echo "release: the checkout has uncommitted changes; commit or stash them first; dist/ is as it was" >&2
    exit 1
  fi
fi
version=$(dpkg-parsechangelog -l packaging/changelog -S Version)
SOURCE_DATE_EPOCH=$(packaging/source-date-epoch.sh)
export SOURCE_DATE_EPOCH
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export GZPEEK_STOP_SAID=$work/stop-said
# A key that cannot sign stops the release before anything is built.
signing_work=$work
signing_settle

# The release is made in a folder of its own and becomes dist/ only once it has been
# checked as its users check it: a release that stops leaves dist/ as it was.
staged=build/release/dist
rm -rf build/release
mkdir -p "$staged"
stopped() {
  local status=$?
  rm -rf "$work"
  signing_stopped "$status"
}
trap stopped EXIT

# The build, in the release root, in three parts, with the signing between them here:
# the keys never enter the root.
root=$(release_root)
exec 9<"$root.lock"
flock -s 9
build_part() {
  in_release_root "$root" "$work" -- packaging/release-build.sh "$1" "$staged" "$work"
}
scripts/lib/source-files.sh >"$work/source-files"
build_part programs
# gzpeek.exe, signed once, before the zip and the MSI take it. Rebuilding a signed
# release, the signed file's signature is attached instead.
signed_from() {
  [ -z "${GZPEEK_SIGNATURES_FROM:-}" ] || echo "$GZPEEK_SIGNATURES_FROM/$1"
}
for system in win32 win64; do
  signed=
  if [ -n "${GZPEEK_SIGNATURES_FROM:-}" ]; then
    signed=$work/signed-$system.exe
    unzip -p "$GZPEEK_SIGNATURES_FROM/gzpeek-$version-$system.zip" "gzpeek-$version-$system/gzpeek.exe" >"$signed"
  fi
  signing_authenticode "$work/stage-$system/gzpeek.exe" "$signed"
done
build_part packages
for system in win32 win64; do
  signed_msi=$(signed_from "gzpeek-$version-$system.msi")
  signing_authenticode "$staged/gzpeek-$version-$system.msi" "$signed_msi"
done
build_part records

(cd "$staged" && sha256sum -- * >SHA256SUMS)
# The signatures come after the checksums, which do not list them, nor apt/, whose
# index apt checks itself.
signing_detach "$staged/SHA256SUMS"
signing_public_key "$staged/gzpeek-release-key.gpg"
# shellcheck disable=SC2310 # signing_apt_signed: a predicate, called as one
if [ -s "$staged/gzpeek-release-key.gpg" ] && signing_apt_signed; then
  shipped_list=$(machines --shipped)
  mapfile -t shipped <<<"$shipped_list"
  debs=()
  for architecture in "${shipped[@]}"; do debs+=("$staged/gzpeek_${version}_$architecture.deb"); done
  env ${GZPEEK_GPG_KEY:+GZPEEK_GPG_KEY="$GZPEEK_GPG_KEY"} ${GNUPGHOME:+GNUPGHOME="$GNUPGHOME"} \
    packaging/apt-repository.sh "$staged/apt" "${debs[@]}"
fi

# As users check it: every file against SHA256SUMS, the OpenPGP signatures with the
# key it ships, and each Windows file's Authenticode signature and time stamp up to
# the authorities of the publisher's certificate file (and the time-stamping
# server's, where named).
authorities=()
if [ -n "$signing_chain" ]; then
  authorities=("$GZPEEK_AUTHENTICODE_CERT" ${GZPEEK_TIMESTAMP_CA:+"$GZPEEK_TIMESTAMP_CA"})
fi
packaging/verify-release.sh "$staged" ${authorities[@]+"${authorities[@]}"}
rm -rf dist
mv "$staged" dist
echo "release: gzpeek $version in dist/:"
(cd dist && ls -l)
