#!/usr/bin/env bash
# Packs a Linux tarball of the release: gzpeek-VERSION-linux-MACHINE.tar.gz, one folder
# of that name holding the static program built for ARCHITECTURE, a machine of
# machines.txt whose tarball is named MACHINE (stripped as the .debs' is), its
# manual page, LICENSE, THIRD-PARTY-NOTICES and a README for that download, every text
# with LF line ends. Files, times and owners are those of SOURCE_DATE_EPOCH
# and root, so that two releases give the same bytes.
#
#   linux-tarball.sh ARCHITECTURE VERSION GLIBC_SOURCE_DEB OUTPUT_DIR
#
# Its build folder (static_build in release-presets.sh) must be built;
# GLIBC_SOURCE_DEB is the release's copy of glibc's source, which the notices and the
# README name.
set -eu -o pipefail
cd "$(dirname "$0")/.."
. packaging/release-presets.sh

architecture=$1 version=$2 glibc_source=$3 output=$4
fail() {
  echo "linux-tarball: $*" >&2
  exit 1
}
machine=$(machine_fact "$architecture" tarball)
[ -n "$machine" ] || fail "the release ships no tarball for $architecture"
title=$(machine_fact "$architecture" title)
build=$(static_build "$architecture")
: "${SOURCE_DATE_EPOCH:?}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/install" --component gzpeek --strip >"$work/install.log" ||
  { cat "$work/install.log" >&2; fail "installing $build failed"; }
name=gzpeek-$version-linux-$machine
top=$work/$name
mkdir "$top"
cp "$work/install/bin/gzpeek" "$top/gzpeek"
cp "$build/gzpeek.1" "$top/gzpeek.1"
cp LICENSE "$top/LICENSE"
/usr/bin/python3 -B packaging/third-party-notices.py "$build/gzpeek.map" gzpeek "$top/THIRD-PARTY-NOTICES" \
  --lf --glibc-source "$glibc_source" --gzpeek-version "$version" \
  --preset "linux-static and -DGZPEEK_MACHINE=$architecture"

# The oldest kernel glibc starts on, as the program's ELF note says it.
kernel=$(readelf -nW "$top/gzpeek" | sed -n 's/.*OS: Linux, ABI: \([0-9.]*\).*/\1/p')
[ -n "$kernel" ] || fail "$build's gzpeek has no ABI tag"
glibc_version=$(dpkg-query -W -f='${Version}' "libc6-dev:$architecture")
zlib_version=$(dpkg-query -W -f='${Version}' "zlib1g-dev:$architecture")
sed -e "s|@VERSION@|$version|g" -e "s|@MACHINE_TITLE@|$title|g" -e "s|@KERNEL@|$kernel|g" \
  -e "s|@GLIBC_VERSION@|$glibc_version|g" -e "s|@ZLIB_VERSION@|$zlib_version|g" \
  -e "s|@DEB_ARCHITECTURE@|$architecture|g" -e "s|@GLIBC_SOURCE@|${glibc_source##*/}|g" \
  packaging/linux-README.in >"$top/README"
! grep -n '@[A-Z_]*@' "$top/README" || fail "a placeholder is left in the README"

chmod 755 "$top" "$top/gzpeek"
chmod 644 "$top/gzpeek.1" "$top/LICENSE" "$top/THIRD-PARTY-NOTICES" "$top/README"
tar --create --format=gnu --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 \
  --numeric-owner -C "$work" "$name" | gzip -9n >"$output/$name.tar.gz"
