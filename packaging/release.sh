#!/usr/bin/env bash
# Makes a release in dist/: the Debian packages for amd64, arm64, armhf and i386
# (glibc and zlib shared, GCC's C++ runtime built in, Debian's hardening flags), each
# built by Debian's cross compiler for it; the Linux tarballs for x86_64, aarch64,
# armhf and i686, each with a fully static program (glibc, GCC's runtime and zlib
# built in), and glibc's complete source, Debian's glibc-source package, as the
# archive serves it; the 32-bit and 64-bit Windows zips and installers (MSI); a
# CycloneDX SBOM beside each program (ARTIFACT.cdx.json), the source tarball and
# SHA256SUMS over them. Two runs on the same sources, at other paths and times, give
# the same bytes.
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
. packaging/release-presets.sh

require_purposes release-build
umask 022  # the same file and folder modes whatever the caller's umask

if in_own_checkout; then
  if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "release: the checkout has uncommitted changes; commit or stash them first" >&2
    exit 1
  fi
fi
version=$(dpkg-parsechangelog -l packaging/changelog -S Version)
SOURCE_DATE_EPOCH=$(packaging/source-date-epoch.sh)
export SOURCE_DATE_EPOCH

# Owner and group of every packed file read as root's, whoever runs this.
as_root_owner() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else fakeroot "$@"; fi
}

rm -rf dist
mkdir dist
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# glibc's source first: where the archive no longer serves it, nothing else is built.
static_architectures=()
for machine in "${static_machines[@]}"; do
  static_architectures+=("$(static_deb_architecture "$machine")")
done
glibc_source=$(packaging/glibc-source.sh "${static_architectures[@]}")
cp "$glibc_source" dist/
glibc_source=dist/$(basename "$glibc_source")

# step NAME COMMAND...: runs one step of the release with its output in a log of its
# own; if it fails, says which step it was and shows the end of that log.
step() {
  local name=$1 log
  shift
  log="$work/logs/${name//[^A-Za-z0-9.-]/_}.log"
  mkdir -p "$work/logs"
  if ! "$@" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "release: $name failed (above: the end of its output)" >&2
    exit 1
  fi
}

# Programs and packages.
# One .deb per architecture, each from its own preset.
deb_architectures=(amd64 arm64 armhf i386)
deb_presets=()
for architecture in "${deb_architectures[@]}"; do
  deb_presets+=("$(deb_preset "$architecture")")
done
static_presets=()
for machine in "${static_machines[@]}"; do
  static_presets+=("$(static_preset "$machine")")
done
for preset in "${deb_presets[@]}" "${static_presets[@]}" windows-release windows64-release; do
  step "configuring preset $preset" cmake --fresh --preset "$preset"
  step "building preset $preset" cmake --build --preset "$preset"
done
# cpack says what it does on standard output, and dpkg-shlibdeps on standard error.
cpack_in() {
  (cd "build/$1" && as_root_owner cpack -G "$2" -B "$work/$1")
}
pack() {
  step "packing build/$1 with cpack -G $2" cpack_in "$1" "$2"
}
for preset in "${deb_presets[@]}"; do
  pack "$preset" DEB
  mv "$work/$preset/gzpeek_${version}_"*.deb dist/
done
pack windows-release ZIP
pack windows64-release ZIP
mv "$work/windows-release/gzpeek-$version-win32.zip" "$work/windows64-release/gzpeek-$version-win64.zip" dist/
for machine in "${static_machines[@]}"; do
  step "the Linux tarball for $machine" packaging/linux-tarball.sh "$machine" "$version" "$glibc_source" dist
done
# The installers hold the same files as the zips; CPack has no generator for them.
for preset in windows-release windows64-release; do
  step "the MSI of preset $preset" cmake --build --preset "$preset" --target gzpeek_msi
done
mv "build/windows-release/gzpeek-$version-win32.msi" "build/windows64-release/gzpeek-$version-win64.msi" dist/

# An SBOM beside each program shipped: each .deb's gzpeek, each tarball's, and each
# gzpeek.exe, which its zip and its MSI hold alike. Each is made from the program's
# link map.
sbom() {
  local artifact=$1 preset=$2 program=$3
  shift 3
  step "the SBOM of $artifact" /usr/bin/python3 -B packaging/sbom.py --program "$program" \
    --link-map "build/$preset/gzpeek.map" --version "$version" --license Zlib "$@" \
    "dist/$artifact.cdx.json"
}
for architecture in "${deb_architectures[@]}"; do
  deb=gzpeek_${version}_$architecture.deb
  dpkg-deb -x "dist/$deb" "$work/$deb"
  sbom "$deb" "$(deb_preset "$architecture")" "$work/$deb/usr/bin/gzpeek" --deb-architecture "$architecture" \
    --depends "$(dpkg-deb -f "dist/$deb" Depends)"
done
for machine in "${static_machines[@]}"; do
  tarball=gzpeek-$version-linux-$machine.tar.gz
  mkdir "$work/$machine"
  tar -xzf "dist/$tarball" -C "$work/$machine"
  sbom "$tarball" "$(static_preset "$machine")" "$work/$machine/gzpeek-$version-linux-$machine/gzpeek"
done
for system in win32 win64; do
  unzip -q "dist/gzpeek-$version-$system.zip" -d "$work/$system"
  sbom "gzpeek-$version-$system.zip" "$(windows_preset "$system")" \
    "$work/$system/gzpeek-$version-$system/gzpeek.exe"
done

# The source tarball: the sources under one top folder, plus the SOURCE_DATE_EPOCH
# file that stamps builds of the tarball itself.
# Chained with &&: set -e does not reach into a function that step's "if" runs.
source_tarball() {
  scripts/lib/source-files.sh >"$work/files" &&
    echo "$SOURCE_DATE_EPOCH" >"$work/SOURCE_DATE_EPOCH" &&
    tar --create --format=gnu --null --files-from="$work/files" -C "$work" SOURCE_DATE_EPOCH \
    --transform="flags=r;s,^,gzpeek-$version/," --mtime="@$SOURCE_DATE_EPOCH" \
    --owner=0 --group=0 --numeric-owner --mode='a+rX,u+w,go-w' |
    gzip -9n >"dist/gzpeek-$version.tar.gz"
}
step "the source tarball" source_tarball

(cd dist && sha256sum -- * >SHA256SUMS)
echo "release: gzpeek $version in dist/:"
(cd dist && ls -l)
