#!/usr/bin/env bash
# Makes a release in dist/: the Debian package (built with shared libraries), the
# 32-bit Windows zip, the source tarball and SHA256SUMS over them. Two runs on the
# same sources, at other paths and times, give the same bytes.
#
#   scripts/release.sh
#
# Run it in a clean checkout or in an unpacked source tarball. Every time stamp is
# the one scripts/source-date-epoch.sh prints.
set -eu -o pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh

require_packages cmake make g++ zlib1g-dev dpkg-dev gzip tar fakeroot \
  g++-mingw-w64-i686 libz-mingw-w64-dev
umask 022  # the same file and folder modes whatever the caller's umask

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "release: the checkout has uncommitted changes; commit or stash them first" >&2
    exit 1
  fi
fi
version=$(sed -n 's/^  VERSION \([0-9][0-9.]*\)$/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "release: no VERSION in CMakeLists.txt" >&2; exit 1; }
SOURCE_DATE_EPOCH=$(scripts/source-date-epoch.sh)
export SOURCE_DATE_EPOCH

# Owner and group of every packed file read as root's, whoever runs this.
as_root_owner() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else fakeroot "$@"; fi
}

rm -rf dist
mkdir dist
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Programs and packages.
for preset in release-deb windows-release; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)" >/dev/null
done
(cd build/release-deb && as_root_owner cpack -G DEB -B "$work/deb" >/dev/null)
(cd build/windows-release && as_root_owner cpack -G ZIP -B "$work/zip" >/dev/null)
mv "$work"/deb/gzpeek_"$version"_*.deb "$work/zip/gzpeek-$version-win32.zip" dist/

# The source tarball: the sources under one top folder, plus the SOURCE_DATE_EPOCH
# file that stamps builds of the tarball itself.
scripts/source-files.sh >"$work/files"
echo "$SOURCE_DATE_EPOCH" >"$work/SOURCE_DATE_EPOCH"
tar --create --format=gnu --null --files-from="$work/files" -C "$work" SOURCE_DATE_EPOCH \
  --transform="flags=r;s,^,gzpeek-$version/," --mtime="@$SOURCE_DATE_EPOCH" \
  --owner=0 --group=0 --numeric-owner --mode='a+rX,u+w,go-w' |
  gzip -9n >"dist/gzpeek-$version.tar.gz"

(cd dist && sha256sum -- * >SHA256SUMS)
echo "release: gzpeek $version in dist/:"
(cd dist && ls -l)
