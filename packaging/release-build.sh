#!/usr/bin/env bash
# The build steps of a release, as packaging/release.sh runs them inside the release
# root (packaging/release-root.sh), in three parts, with the signing between them on
# the machine itself:
#
#   release-build.sh programs STAGED WORK
#     glibc's source into STAGED; every program built; each machine's .deb into
#     STAGED; each gzpeek.exe installed, stripped, as WORK/stage-win32/gzpeek.exe and
#     WORK/stage-win64/gzpeek.exe, for the signing.
#   release-build.sh packages STAGED WORK
#     The zips and MSIs, around those gzpeek.exe files as they are then, and the
#     Linux tarballs, into STAGED.
#   release-build.sh records STAGED WORK
#     An SBOM beside each program, the source tarball of the files WORK/source-files
#     lists (NUL-separated) and the record for rebuilders, into STAGED.
#
# Run from the top folder, with SOURCE_DATE_EPOCH set and LC_ALL=C. Each step's output
# goes to a log of its own under WORK/logs; a step that fails is named, with the end of
# its log.
set -eu -o pipefail
cd "$(dirname "$0")/.."
. packaging/release-presets.sh
part=$1 staged=$2 work=$3
: "${SOURCE_DATE_EPOCH:?}"
version=$(dpkg-parsechangelog -l packaging/changelog -S Version)
shipped_list=$(machines --shipped)
mapfile -t shipped <<<"$shipped_list"

# Owner and group of every packed file read as root's, whoever runs this.
as_root_owner() {
  if [ "$EUID" -eq 0 ]; then "$@"; else fakeroot "$@"; fi
}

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

# cpack says what it does on standard output, and dpkg-shlibdeps on standard error.
cpack_in() {
  (cd "$1" && as_root_owner cpack -G "$2" -B "$work/$(basename "$1")")
}
pack() {
  step "packing $1 with cpack -G $2" cpack_in "$1" "$2"
}

# build_for PRESET ARCHITECTURE DIR: one of a machine's two programs, the .deb's and the
# tarball's, each in a build folder of its own.
build_for() {
  step "configuring $3 (preset $1 for $2)" configure_for_machine "$1" "$2" "$3"
  step "building $3" cmake --build "$3"
}

# sbom ARTIFACT DIR PROGRAM [OPTION...]: the SBOM of one program shipped, made from its
# link map in DIR.
sbom() {
  local artifact=$1 dir=$2 program=$3
  shift 3
  step "the SBOM of $artifact" /usr/bin/python3 -B packaging/sbom.py --program "$program" \
    --link-map "$dir/gzpeek.map" --version "$version" --license Zlib "$@" \
    "$staged/$artifact.cdx.json"
}

# The source tarball: the sources under one top folder, plus the SOURCE_DATE_EPOCH
# file that stamps builds of the tarball itself.
# Chained with &&: set -e does not reach into a function that step's "if" runs.
source_tarball() {
  echo "$SOURCE_DATE_EPOCH" >"$work/SOURCE_DATE_EPOCH" &&
    tar --create --format=gnu --null --files-from="$work/source-files" -C "$work" SOURCE_DATE_EPOCH \
    --transform="flags=r;s,^,gzpeek-$version/," --mtime="@$SOURCE_DATE_EPOCH" \
    --owner=0 --group=0 --numeric-owner --mode='a+rX,u+w,go-w' |
    gzip -9n >"$staged/gzpeek-$version.tar.gz"
}

programs() {
  # glibc's source first: where the archive no longer serves it, nothing else is built.
  local glibc_source architecture deb_dir static_dir preset dir system
  glibc_source=$(packaging/glibc-source.sh "${shipped[@]}")
  cp "$glibc_source" "$staged/"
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
  for architecture in "${shipped[@]}"; do
    dir=$(deb_build "$architecture")
    pack "$dir" DEB
    mv "$work/$(basename "$dir")/gzpeek_${version}_$architecture.deb" "$staged/"
  done
  # gzpeek.exe as both Windows packages take it (GZPEEK_PACKED_EXE): installed stripped,
  # as the packages install it, for release.sh to sign once, so that zip and MSI hold
  # one file.
  for system in win32 win64; do
    preset=$(windows_preset "$system")
    step "staging gzpeek.exe for $system" cmake --install "build/$preset" --prefix "$work/stage-$system" \
      --component gzpeek --strip
  done
}

packages() {
  local glibc_sources system preset architecture
  glibc_sources=("$staged"/glibc-source_*_all.deb)
  for system in win32 win64; do
    preset=$(windows_preset "$system")
    GZPEEK_PACKED_EXE=$work/stage-$system/gzpeek.exe pack "build/$preset" ZIP
    mv "$work/$preset/gzpeek-$version-$system.zip" "$staged/"
  done
  for architecture in "${shipped[@]}"; do
    step "the Linux tarball for $architecture" packaging/linux-tarball.sh "$architecture" "$version" \
      "${glibc_sources[0]}" "$staged"
  done
  # The installers hold the same files as the zips; CPack has no generator for them.
  for system in win32 win64; do
    preset=$(windows_preset "$system")
    GZPEEK_PACKED_EXE=$work/stage-$system/gzpeek.exe step "the MSI of preset $preset" \
      cmake --build --preset "$preset" --target gzpeek_msi
    mv "build/$preset/gzpeek-$version-$system.msi" "$staged/"
  done
}

records() {
  local glibc_sources architecture deb deb_dir depends machine tarball static_dir system preset
  glibc_sources=("$staged"/glibc-source_*_all.deb)
  # An SBOM beside each program shipped: each .deb's gzpeek, each tarball's, and each
  # gzpeek.exe, which its zip and its MSI hold alike.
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

  step "the source tarball" source_tarball

  # The record for rebuilders: what built the release, and at which versions.
  local buildinfo
  buildinfo=gzpeek_${version}_$(dpkg --print-architecture).buildinfo
  step "the record for rebuilders" packaging/buildinfo.sh "$work/$buildinfo" "$version" "$staged" \
    "${glibc_sources[0]}"
  mv "$work/$buildinfo" "$staged/"
}

case "$part" in
programs | packages | records) "$part" ;;
*)
  echo "release-build: no part $part (programs, packages or records)" >&2
  exit 1
  ;;
esac
