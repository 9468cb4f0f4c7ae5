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
# signs gzpeek.exe, before the zips and MSIs take it, and each MSI. Two runs on the
# same sources (and the same keys), at other paths and times, give the same bytes.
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
. packaging/release-presets.sh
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
# A key that cannot sign stops the release before anything is built.
signing_work=$work
signing_settle

# Owner and group of every packed file read as root's, whoever runs this.
as_root_owner() {
  if [ "$EUID" -eq 0 ]; then "$@"; else fakeroot "$@"; fi
}

# The release is made in a folder of its own and becomes dist/ only once it has been
# checked as its users check it: a release that stops leaves dist/ as it was.
staged=build/release/dist
rm -rf build/release
mkdir -p "$staged"
stopped() {
  local status=$?
  rm -rf "$work"
  [ "$status" -eq 0 ] || echo "release: stopped; dist/ is as it was" >&2
}
trap stopped EXIT

# glibc's source first: where the archive no longer serves it, nothing else is built.
shipped_list=$(machines --shipped)
mapfile -t shipped <<<"$shipped_list"
glibc_source=$(packaging/glibc-source.sh "${shipped[@]}")
cp "$glibc_source" "$staged/"
glibc_source=$staged/$(basename "$glibc_source")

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

# Programs and packages. build_for PRESET ARCHITECTURE DIR: one of a machine's two
# programs, the .deb's and the tarball's, each in a build folder of its own.
build_for() {
  step "configuring $3 (preset $1 for $2)" configure_for_machine "$1" "$2" "$3"
  step "building $3" cmake --build "$3"
}
for architecture in "${shipped[@]}"; do
  deb_dir=$(deb_build "$architecture")
  static_dir=$(static_build "$architecture")
  build_for release-deb "$architecture" "$deb_dir"
  build_for linux-static "$architecture" "$static_dir"
done
for preset in windows-release windows64-release; do
  step "configuring preset $preset" cmake --fresh --preset "$preset"
  step "building preset $preset" cmake --build --preset "$preset"
done
# cpack says what it does on standard output, and dpkg-shlibdeps on standard error.
cpack_in() {
  (cd "$1" && as_root_owner cpack -G "$2" -B "$work/$(basename "$1")")
}
pack() {
  step "packing $1 with cpack -G $2" cpack_in "$1" "$2"
}
for architecture in "${shipped[@]}"; do
  dir=$(deb_build "$architecture")
  pack "$dir" DEB
  mv "$work/$(basename "$dir")/gzpeek_${version}_$architecture.deb" "$staged/"
done
# gzpeek.exe as both Windows packages take it (GZPEEK_PACKED_EXE): installed stripped,
# as the packages install it, then signed once, so that zip and MSI hold one file.
# Rebuilding a signed release, the signed file's signature is attached instead.
signed_from() {
  [ -z "${GZPEEK_SIGNATURES_FROM:-}" ] || echo "$GZPEEK_SIGNATURES_FROM/$1"
}
for system in win32 win64; do
  preset=$(windows_preset "$system")
  stage=$work/stage-$system
  step "staging gzpeek.exe for $system" cmake --install "build/$preset" --prefix "$stage" --component gzpeek --strip
  signed=
  if [ -n "${GZPEEK_SIGNATURES_FROM:-}" ]; then
    signed=$work/signed-$system.exe
    unzip -p "$GZPEEK_SIGNATURES_FROM/gzpeek-$version-$system.zip" "gzpeek-$version-$system/gzpeek.exe" >"$signed"
  fi
  signing_authenticode "$stage/gzpeek.exe" "$signed"
  GZPEEK_PACKED_EXE=$stage/gzpeek.exe pack "build/$preset" ZIP
  mv "$work/$preset/gzpeek-$version-$system.zip" "$staged/"
done
for architecture in "${shipped[@]}"; do
  step "the Linux tarball for $architecture" packaging/linux-tarball.sh "$architecture" "$version" "$glibc_source" "$staged"
done
# The installers hold the same files as the zips; CPack has no generator for them.
for system in win32 win64; do
  preset=$(windows_preset "$system")
  GZPEEK_PACKED_EXE=$work/stage-$system/gzpeek.exe step "the MSI of preset $preset" \
    cmake --build --preset "$preset" --target gzpeek_msi
  mv "build/$preset/gzpeek-$version-$system.msi" "$staged/"
  signed_msi=$(signed_from "gzpeek-$version-$system.msi")
  signing_authenticode "$staged/gzpeek-$version-$system.msi" "$signed_msi"
done

# An SBOM beside each program shipped: each .deb's gzpeek, each tarball's, and each
# gzpeek.exe, which its zip and its MSI hold alike. Each is made from the program's
# link map.
sbom() {
  local artifact=$1 dir=$2 program=$3
  shift 3
  step "the SBOM of $artifact" /usr/bin/python3 -B packaging/sbom.py --program "$program" \
    --link-map "$dir/gzpeek.map" --version "$version" --license Zlib "$@" \
    "$staged/$artifact.cdx.json"
}
for architecture in "${shipped[@]}"; do
  deb=gzpeek_${version}_$architecture.deb
  dpkg-deb -x "$staged/$deb" "$work/$deb"
  deb_dir=$(deb_build "$architecture")
  depends=$(dpkg-deb -f "$staged/$deb" Depends)
  sbom "$deb" "$deb_dir" "$work/$deb/usr/bin/gzpeek" --deb-architecture "$architecture" --depends "$depends"
done
for architecture in "${shipped[@]}"; do
  machine=$(machine_fact "$architecture" tarball)
  tarball=gzpeek-$version-linux-$machine.tar.gz
  mkdir "$work/$machine"
  tar -xzf "$staged/$tarball" -C "$work/$machine"
  static_dir=$(static_build "$architecture")
  sbom "$tarball" "$static_dir" "$work/$machine/gzpeek-$version-linux-$machine/gzpeek"
done
for system in win32 win64; do
  unzip -q "$staged/gzpeek-$version-$system.zip" -d "$work/$system"
  preset=$(windows_preset "$system")
  sbom "gzpeek-$version-$system.zip" "build/$preset" \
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
    gzip -9n >"$staged/gzpeek-$version.tar.gz"
}
step "the source tarball" source_tarball

# The record for rebuilders: what built the release, and at which versions.
buildinfo=gzpeek_${version}_$(dpkg --print-architecture).buildinfo
step "the record for rebuilders" packaging/buildinfo.sh "$work/$buildinfo" "$version" "$staged" "$glibc_source"
mv "$work/$buildinfo" "$staged/"

(cd "$staged" && sha256sum -- * >SHA256SUMS)
# The signatures come after the checksums, which do not list them, nor apt/, whose
# index apt checks itself.
signing_detach "$staged/SHA256SUMS"
signing_public_key "$staged/gzpeek-release-key.gpg"
# shellcheck disable=SC2310 # signing_apt_signed: a predicate, called as one
if [ -s "$staged/gzpeek-release-key.gpg" ] && signing_apt_signed; then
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
