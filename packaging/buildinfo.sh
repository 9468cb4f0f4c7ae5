#!/usr/bin/env bash
# Writes the release's record for rebuilders, in the form of Debian's .buildinfo files
# (deb-buildinfo(5)), which Debian's rebuilders read: the source and its version, the
# build machine's architecture, the checksums of the release's files in FOLDER, every
# Debian package of the root it was built in, with its version, the state of the
# archive they came from, and the environment that sets the build's time stamps.
#
# The packages are exactly those installed where it runs, the release root
# (packaging/release-root.sh), and glibc-source at the version of the package shipped
# beside the tarballs (GLIBC_SOURCE), which the archive serves and nothing installs.
# The state of the archive they came from is the Date of each suite's Release file, as
# the root's apt lists hold it (X-Archive-Dates): Debian's snapshot archive makes that
# root again.
#
#   packaging/buildinfo.sh OUT VERSION FOLDER GLIBC_SOURCE
#
# Run from the top folder, with SOURCE_DATE_EPOCH set; the same root and files give
# the same bytes.
set -eu -o pipefail
out=$1 version=$2 folder=$3 glibc_source=$4
: "${SOURCE_DATE_EPOCH:?}"
export LC_ALL=C

own=$(dpkg --print-architecture)
# Every installed package at its version, by the name apt gives it: this machine's and
# architecture-independent ones bare, the others with their :ARCH.
depends=$(dpkg-query -W -f '${db:Status-Abbrev} ${Package} ${Architecture} ${Version}\n' |
  awk -v own="$own" '$1 ~ /^.i/ { print ($3 == own || $3 == "all" ? $2 : $2 ":" $3) " (= " $4 ")" }' | sort -u)
[ -n "$depends" ] || { echo "buildinfo: dpkg lists no installed package" >&2; exit 1; }
# Each suite's Release Date, from the InRelease files apt fetched.
dates=$(for release in /var/lib/apt/lists/*_InRelease; do
  [ -f "$release" ] || continue
  sed -n '/^-----BEGIN PGP SIGNATURE/q; s/^Codename: //p; s/^Date: //p' "$release" | paste -sd ' '
done | sort)
[ -n "$dates" ] || { echo "buildinfo: apt holds no InRelease file here" >&2; exit 1; }
glibc_version=$(dpkg-deb -f "$glibc_source" Version)
depends=$(printf '%s\nglibc-source (= %s)\n' "$depends" "$glibc_version" | sort)

build_date=$(date -u -R -d "@$SOURCE_DATE_EPOCH")
architectures=$(for deb in "$folder"/*.deb; do
  package=$(dpkg-deb -f "$deb" Package)
  [ "$package" != gzpeek ] || dpkg-deb -f "$deb" Architecture
done | sort -u | paste -sd ' ')
{
  echo "Format: 1.0"
  echo "Source: gzpeek"
  echo "Binary: gzpeek"
  echo "Architecture: $architectures"
  echo "Version: $version"
  echo "Checksums-Sha256:"
  (cd "$folder" && find . -maxdepth 1 -type f -printf '%P\n' | sort | while IFS= read -r name; do
    digest=$(sha256sum <"$name" | cut -d' ' -f1)
    size=$(stat -c %s "$name")
    echo " $digest $size $name"
  done)
  echo "Build-Origin: Debian"
  echo "Build-Architecture: $own"
  echo "Build-Date: $build_date"
  echo "Installed-Build-Depends:"
  sed 's/^/ /; $!s/$/,/' <<<"$depends"
  echo "X-Archive-Dates:"
  echo " ${dates//$'\n'/$'\n' }"
  echo "Environment:"
  echo " LC_ALL=\"C\""
  echo " SOURCE_DATE_EPOCH=\"$SOURCE_DATE_EPOCH\""
} >"$out"
