#!/usr/bin/env bash
# Makes an apt repository in OUT, in the layout apt's own documentation calls the
# default: the .debs given under pool/main/g/gzpeek/, and dists/stable/ (Suite and
# Codename stable, Component main) with a Packages index for each architecture of the
# .debs, compressed (gzip and xz) beside it and each kept by hash as well
# (Acquire-By-Hash: apt finds an index by its plain name in Release), and a
# Release file over them dated SOURCE_DATE_EPOCH (apt-ftparchive takes the date from
# nothing else), so that the same .debs give the same bytes. Signed, as
# packaging/signing.sh signs (with GZPEEK_GPG_KEY, or taken from
# GZPEEK_SIGNATURES_FROM), dists/stable/ also holds InRelease (Release signed inline,
# which apt reads first) and Release.gpg (for apt that asks for Release alone). The
# publisher serves OUT as it is; apt names it in a source with "Suites: stable" and
# "Components: main", and each machine fetches its own architecture's index alone.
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
suite=stable component=main
release=$(mktemp)
trap 'rm -f "$release"' EXIT
rm -rf "$out"
pool=$out/pool/$component/g/gzpeek
mkdir -p "$pool"
cp -- "$@" "$pool/"
architectures=$(for deb in "$@"; do dpkg-deb -f "$deb" Architecture; done | LC_ALL=C sort -u | paste -sd ' ')
release_date=$(LC_ALL=C date -u -R -d "@$SOURCE_DATE_EPOCH")
(
  cd "$out"
  for architecture in $architectures; do
    index=dists/$suite/$component/binary-$architecture
    mkdir -p "$index"
    apt-ftparchive --arch "$architecture" packages "pool/$component" >"$index/Packages"
    gzip -9n <"$index/Packages" >"$index/Packages.gz"
    xz -9 -T1 <"$index/Packages" >"$index/Packages.xz"
  done
  # Release lists the indices with their sizes and SHA-256 digests (the only digest
  # apt still trusts), and apt-ftparchive puts each under by-hash/SHA256/ too; written
  # elsewhere first, so that it does not list itself.
  apt-ftparchive -o APT::FTPArchive::MD5=false -o APT::FTPArchive::SHA1=false -o APT::FTPArchive::SHA512=false \
    -o APT::FTPArchive::DoByHash=true \
    -o APT::FTPArchive::Release::Origin=gzpeek -o APT::FTPArchive::Release::Label=gzpeek \
    -o APT::FTPArchive::Release::Suite="$suite" -o APT::FTPArchive::Release::Codename="$suite" \
    -o APT::FTPArchive::Release::Components="$component" \
    -o APT::FTPArchive::Release::Architectures="$architectures" \
    -o APT::FTPArchive::Release::Description="gzpeek, from its publisher" \
    -o APT::FTPArchive::Release::Date="$release_date" release "dists/$suite" >"$release"
)
cat "$release" >"$out/dists/$suite/Release"
signing_clearsign "$out/dists/$suite/Release" "$out/dists/$suite/InRelease"
signing_detach_armored "$out/dists/$suite/Release" "$out/dists/$suite/Release.gpg"
