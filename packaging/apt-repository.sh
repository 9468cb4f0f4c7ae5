#!/usr/bin/env bash
# Makes a flat apt repository in OUT: the .debs given, their Packages index, and a
# Release file dated SOURCE_DATE_EPOCH (apt-ftparchive takes the date from nothing
# else), so that the same .debs give the same bytes. Signed, as packaging/signing.sh
# signs (with GZPEEK_GPG_KEY, or taken from GZPEEK_SIGNATURES_FROM), it also holds
# InRelease (Release signed inline, which apt reads first) and Release.gpg (for apt
# that asks for Release alone). The publisher serves OUT as it is; apt names it in a
# source with "Suites: ./".
#
#   packaging/apt-repository.sh OUT DEB...
#
# Run from the top folder, OUT in a release's folder (.../dist/apt), with
# SOURCE_DATE_EPOCH set.
set -eu -o pipefail
. "$(dirname "$0")/signing.sh"
out=$1
shift
: "${SOURCE_DATE_EPOCH:?}"
release=$(mktemp)
trap 'rm -f "$release"' EXIT
rm -rf "$out"
mkdir -p "$out"
cp -- "$@" "$out/"
(
  cd "$out"
  apt-ftparchive packages . >Packages
  # Release lists Packages with its size and digests; written elsewhere first, so that
  # it does not list itself.
  apt-ftparchive -o APT::FTPArchive::Release::Origin=gzpeek -o APT::FTPArchive::Release::Label=gzpeek \
    -o APT::FTPArchive::Release::Date="$(LC_ALL=C date -u -R -d "@$SOURCE_DATE_EPOCH")" release . >"$release"
)
cat "$release" >"$out/Release"
signing_clearsign "$out/Release" "$out/InRelease"
signing_detach_armored "$out/Release" "$out/Release.gpg"
