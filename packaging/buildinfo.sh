#!/usr/bin/env bash
# Writes the release's record for rebuilders, in the form of Debian's .buildinfo files
# (deb-buildinfo(5)), which Debian's rebuilders read: the source and its version, the
# build machine's architecture, the checksums of the release's files in FOLDER, every
# Debian package whose files went into the build, with its version, and the
# environment that sets the build's time stamps.
#
# The packages are those that the release's build needs (scripts/lib/packages.txt,
# purpose release-build, each machine's own among them) and all that they depend on,
# as installed here, and glibc-source at the version of the package shipped beside the
# tarballs (GLIBC_SOURCE), which the archive serves and nothing installs.
#
#   packaging/buildinfo.sh OUT VERSION FOLDER GLIBC_SOURCE
#
# Run from the top folder, with SOURCE_DATE_EPOCH set; the same machine and files
# give the same bytes.
set -eu -o pipefail
out=$1 version=$2 folder=$3 glibc_source=$4
: "${SOURCE_DATE_EPOCH:?}"
export LC_ALL=C
. scripts/lib/deps.sh

own=$(dpkg --print-architecture)
needed=$(packages_for release-build)
# shellcheck disable=SC2086 # one package a word
closure=$(apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts --no-breaks \
  --no-replaces --no-enhances $needed | grep -v '^[ <]' | sort -u)
# Every installed package's version, by the name apt gives it: this machine's and
# architecture-independent ones bare, the others with their :ARCH.
versions=$(dpkg-query -W -f '${db:Status-Abbrev} ${Package} ${Architecture} ${Version}\n' |
  awk -v own="$own" '$1 ~ /^.i/ { print ($3 == own || $3 == "all" ? $2 : $2 ":" $3), $4 }' | sort -u)
# apt also names the alternatives and other architectures' packages that could stand
# in for what is installed: only the installed ones went into the build.
depends=$(join -j 1 <(echo "$closure") <(echo "$versions") | awk '{ print $1 " (= " $2 ")" }')
needed=$(sort -u <<<"$needed")
unlisted=$(join -v 1 -j 1 <(echo "$needed") <(echo "$versions"))
[ -z "$unlisted" ] || { echo "buildinfo: ${unlisted//$'\n'/ } not installed" >&2; exit 1; }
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
  echo "Environment:"
  echo " LC_ALL=\"C\""
  echo " SOURCE_DATE_EPOCH=\"$SOURCE_DATE_EPOCH\""
} >"$out"
