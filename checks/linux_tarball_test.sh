#!/usr/bin/env bash
# Tries a Linux tarball of the release as its users would, and holds it to its build:
# - it unpacks to one folder of its own name holding gzpeek, gzpeek.1, LICENSE,
#   THIRD-PARTY-NOTICES and README, every text with LF line ends;
# - gzpeek is for MACHINE (the words file says of it, in machines.txt), stripped,
#   fully static (no interpreter, no NEEDED entry), static-pie where libc6-dev:ARCH
#   has rcrt1.o, with RELRO and, where it is PIE, immediate binding; its
#   objects and link took every flag dpkg-buildflags gives Debian's packages for the
#   architecture;
# - the README names the kernel of its ELF ABI tag;
# - every glibc file the link loaded, and every glibc header the build read, is of
#   libc6-dev:ARCH (none of the cross toolchains' libc6-dev-ARCH-cross), at the
#   version of the release's glibc-source, which is byte for byte the package that
#   apt's index names;
# - the notices hold what checks/notices_test.sh asks, glibc's source included, and
#   its SBOM, TARBALL.cdx.json beside it, what checks/sbom_test.sh asks;
# - it prints the example's line in an empty root under env -i: chroot for the machines
#   that run natively (as root; skipped in one line otherwise), its qemu-user with an
#   empty -L root for the others;
# - with --driver, the whole end-to-end suite passes against it: DRIVER is
#   gzpeek_e2e_tests built for the same machine, run natively or under qemu-user;
# - with --source SOURCE_TARBALL, for this machine's own tarball, the notices' steps
#   for relinking gzpeek against another glibc, run word for word on a glibc of
#   libc6-dev's files copied into a folder of its own, give a gzpeek linked from that
#   folder, which runs.
#
#   linux_tarball_test.sh TARBALL MACHINE BUILD_DIR GLIBC_SOURCE_DEB
#                         [--driver DRIVER] [--source SOURCE_TARBALL]
set -eu -o pipefail

tarball=$1 machine=$2 build=$3 glibc_source=$4 driver='' source_tarball=''
shift 4
while [ $# -gt 0 ]; do
  case "$1" in
  --driver) driver=$2 ;;
  --source) source_tarball=$2 ;;
  *) echo "linux_tarball_test.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done
here=$(cd "$(dirname "$0")" && pwd)
sources=$(cd "$here/.." && pwd)
. "$sources/scripts/lib/machines.sh"
. "$here/lib/skips.sh"
. "$here/lib/build-root.sh"
name=$(basename "$tarball" .tar.gz)
# What its skips are recorded as: tarball-linux-MACHINE.
where=tarball-${name#gzpeek-*-}
fail() {
  echo "tarball: $name: $*" >&2
  exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck disable=SC2310 # machine_of_tarball: each of its steps has its own failure path
architecture=$(machine_of_tarball "$machine") || fail "no machine known for $machine"
described=$(machine_fact "$architecture" file)
qemu=$(machine_fact "$architecture" emulator)
# A static-pie program where glibc has its start-up file for one (armhf's has not).
pie=no
# shellcheck disable=SC2310 # machine_static_pie: a predicate, called as one
if machine_static_pie "$architecture"; then pie=yes; fi

# What it holds.
tar -xzf "$tarball" -C "$work"
held=$(cd "$work" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')
expected=$(printf "./$name%s\n" '' /LICENSE /README /THIRD-PARTY-NOTICES /gzpeek /gzpeek.1 | tr '\n' ' ')
[ "$held" = "$expected" ] || fail "it holds $held, not $expected"
top=$work/$name
program=$top/gzpeek
for text in LICENSE README THIRD-PARTY-NOTICES gzpeek.1; do
  ! grep -q $'\r' "$top/$text" || fail "$text has CR LF line ends"
done

# The program.
headers=$(readelf -lW "$program")
! grep -q 'INTERP' <<<"$headers" || fail "its gzpeek asks for a program interpreter"
grep -q 'GNU_RELRO' <<<"$headers" || fail "its gzpeek has no RELRO segment"
dynamic=$(readelf -dW "$program")
needed=$(grep '(NEEDED)' <<<"$dynamic" | tr -s ' ') || true
[ -z "$needed" ] || fail "its gzpeek needs $needed"
if [ "$pie" = yes ]; then
  grep -qE '\(FLAGS\).*BIND_NOW' <<<"$dynamic" || fail "its gzpeek is PIE without immediate binding"
fi
file_line=$(file -b "$program")
# shellcheck disable=SC2310 # machine_described: a predicate, called as one
machine_described "$architecture" "$file_line" || fail "its gzpeek is $file_line, not for $described"
[[ $file_line == *", stripped"* ]] || fail "its gzpeek is not stripped: $file_line"
if [ "$pie" = yes ]; then
  [[ $file_line == *"static-pie linked"* ]] || fail "its gzpeek is not static-pie: $file_line"
else
  [[ $file_line == *"statically linked"* ]] || fail "its gzpeek is not statically linked: $file_line"
fi
commands=$(ninja -C "$build" -t commands gzpeek)
compiles=$(grep -E ' -c [^ ]+\.cpp$' <<<"$commands") || fail "no compile step in $build"
links=$(grep -E ' -o bin/gzpeek ' <<<"$commands") || fail "no link step in $build"
for kind in CPPFLAGS CXXFLAGS LDFLAGS; do
  steps=$compiles
  [ "$kind" != LDFLAGS ] || steps=$links
  flags=$(in_build_root env DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_HOST_ARCH="$architecture" dpkg-buildflags --get "$kind")
  for flag in $flags; do
    [[ $flag == -ffile-prefix-map=* || $flag == -fdebug-prefix-map=* ]] && continue  # the build maps its own
    while read -r command; do
      [[ " $command " == *" $flag "* ]] || fail "a step of its build lacks $flag ($kind): $command"
    done <<<"$steps"
  done
done
kernel=$(readelf -nW "$program" | sed -n 's/.*OS: Linux, ABI: \([0-9.]*\).*/\1/p')
[ -n "$kernel" ] || fail "its gzpeek has no ELF ABI tag"
grep -q "with Linux $kernel or later" "$top/README" || fail "the README does not name Linux $kernel, its ABI tag's"

# One glibc, the security-updated multiarch one, and its source beside it.
source_version=$(dpkg-deb -f "$glibc_source" Version)
source_package=$(dpkg-deb -f "$glibc_source" Package)
[ "$source_package" = glibc-source ] || fail "$glibc_source is not glibc-source"
# shellcheck disable=SC2310 # no such version is said below, by name
shown=$(in_build_root apt-cache show "glibc-source=$source_version" 2>/dev/null) || true
served=$(sed -n 's/^SHA256: //p' <<<"$shown" | head -n 1)
[ -n "$served" ] || fail "apt knows no glibc-source $source_version"
source_digest=$(sha256sum <"$glibc_source" | cut -d' ' -f1)
[ "$source_digest" = "$served" ] ||
  fail "${glibc_source##*/} is not the package apt's index names (SHA256 $served)"
# The packages (PACKAGE:ARCH where multiarch) that hold the files named on standard
# input, in one dpkg call; the build's own files belong to none.
owners() {
  # shellcheck disable=SC2016 # the inner bash's own
  in_build_root bash -c 'set -o pipefail; xargs -r realpath -e | LC_ALL=C sort -u | { xargs -r dpkg -S 2>/dev/null || true; }' |
    sed 's/: \/.*//; s/,.*//' | LC_ALL=C sort -u
}
loaded=$(sed -n 's,^LOAD \(/.*\.[ao]\)$,\1,p' "$build/gzpeek.map" | owners)
read_headers=$(ninja -C "$build" -t deps | awk '/^ +\// { print $1 }' | owners)
for set in loaded read_headers; do
  cross=$(grep -E '^libc6-dev-.*-cross' <<<"${!set}" || true)
  [ -z "$cross" ] || fail "its build took glibc from $cross ($set), not libc6-dev:$architecture"
done
grep -qx "libc6-dev:$architecture" <<<"$loaded" || fail "its link loaded nothing of libc6-dev:$architecture"
grep -q "libc6-dev:$architecture" <<<"$read_headers" || fail "its build read no header of libc6-dev:$architecture"
# shellcheck disable=SC2016 # dpkg-query's own field syntax
linked=$(in_build_root dpkg-query -W -f='${Version}' "libc6-dev:$architecture")
[ "$linked" = "$source_version" ] ||
  fail "it links glibc $linked, but the release's glibc-source is $source_version"

"$sources/checks/notices_test.sh" "$build/gzpeek.map" --file "$top/THIRD-PARTY-NOTICES" --glibc-source "$glibc_source"
"$here/sbom_test.sh" "$tarball.cdx.json" "$program" "$build/gzpeek.map" "zlib1g-dev:$architecture" \
  --notices "$top/THIRD-PARTY-NOTICES"

# As its users run it: nothing of this machine's around it.
mkdir "$work/empty"
if [ -n "$qemu" ]; then
  emulator=$(command -v "$qemu") || fail "$qemu (package qemu-user) is needed to run it"
  "$sources/checks/example_test.sh" "$program" env -i "$emulator" -L "$work/empty" ||
    fail "under env -i $qemu -L EMPTY, it does not print the example's line"
  echo "tarball: $name: prints the example's line under env -i $qemu -L EMPTY"
elif [ "$EUID" -eq 0 ]; then
  # The root holds gzpeek and the input; chroot starts gzpeek in its top folder.
  cp "$program" "$sources/examples/input.txt.gz" "$work/empty/"
  chroot=$(command -v chroot)
  "$sources/checks/example_test.sh" /gzpeek env -i "$chroot" "$work/empty" ||
    fail "in an empty chroot under env -i, it does not print the example's line"
  rm "$work/empty/gzpeek" "$work/empty/input.txt.gz"
  echo "tarball: $name: prints the example's line in an empty chroot under env -i"
else
  skipped "$where:empty-chroot" "not root: the run in an empty chroot is not tried"
fi

if [ -n "$driver" ]; then
  arguments=("--gzpeek=$program")
  launch=()
  if [ -n "$qemu" ]; then
    # The driver, static too, runs under the emulator, and runs gzpeek under it again.
    launch=("$emulator" -L "$work/empty")
    arguments+=("--launcher=$emulator" --launcher=-L "--launcher=$work/empty"
      "--no-address-space-limit=RLIMIT_AS would bound the emulator, which needs 128 MiB for itself")
  fi
  "${launch[@]}" "$driver" "${arguments[@]}" >"$work/e2e.log" 2>&1 ||
    { tail -n 40 "$work/e2e.log"; fail "the end-to-end suite fails against it"; }
  # GoogleTest passes a run of no test: the suite must have run some.
  ran=$(sed -n 's/^\[==========\] \([0-9]*\) tests\{0,1\} from .* ran\..*/\1/p' "$work/e2e.log")
  [ "${ran:-0}" -gt 0 ] || { tail -n 10 "$work/e2e.log"; fail "the end-to-end suite ran no test against it"; }
  gtest_skips "$where" "$work/e2e.log"
  totals=$(grep -E '^\[  PASSED  \]|^\[  SKIPPED \] [0-9]' "$work/e2e.log" | tr -s ' ' | sed 's/, listed below://' | paste -sd ' ')
  echo "tarball: $name: end-to-end: $totals"
fi
own=$(dpkg --print-architecture)
if [ -n "$source_tarball" ] && [ "$architecture" = "$own" ]; then
  multiarch=$(in_build_root dpkg-architecture -a "$architecture" -qDEB_HOST_MULTIARCH 2>/dev/null)
  # A glibc of its own: libc6-dev's start-up files, archives and headers, in the layout
  # of glibc's own install.
  glibc=$work/other-glibc
  libc_files=$(in_build_root dpkg -L "libc6-dev:$architecture")
  while read -r file; do
    built_from=$(build_root_file "$file")
    [ -f "$built_from" ] || continue
    case "$file" in
    /usr/lib/"$multiarch"/*.[ao]) target=$glibc/lib/${file##*/} ;;
    /usr/include/"$multiarch"/*) target=$glibc/include/${file#/usr/include/"$multiarch"/} ;;
    /usr/include/*) target=$glibc/include/${file#/usr/include/} ;;
    *) continue ;;
    esac
    mkdir -p "$(dirname "$target")"
    cp "$built_from" "$target"
  done <<<"$libc_files"
  # The notices' steps, from unpacking the source tarball to the build.
  steps=$(sed -n '/^  tar -xzf gzpeek-/,/^  cmake --build build$/p' "$top/THIRD-PARTY-NOTICES")
  [ -n "$steps" ] || fail "the notices give no steps to relink gzpeek"
  mkdir "$work/relink"
  cp "$source_tarball" "$work/relink/"
  # With the toolchain that built the release.
  # shellcheck disable=SC2310 # its failure is said below, with the log's end
  (cd "$work/relink" && in_build_root bash -eu -o pipefail -c "${steps//\/opt\/glibc/$glibc}") >"$work/relink.log" 2>&1 ||
    { tail -n 30 "$work/relink.log"; fail "the notices' steps to relink gzpeek fail"; }
  relinked=$(find "$work/relink" -path '*/build/bin/gzpeek' -type f)
  relinked_map=$(dirname "$(dirname "$relinked")")/gzpeek.map
  for file in crt1.o libc.a; do
    grep -qxF "LOAD $glibc/lib/$file" "$relinked_map" || fail "the relinked gzpeek took no $file from the other glibc"
  done
  "$sources/checks/example_test.sh" "$relinked" || fail "the relinked gzpeek does not print the example's line"
  echo "tarball: $name: the notices' steps relink gzpeek against another glibc"
fi
size=$(stat -c %s "$tarball")
echo "tarball: $name: $size bytes; ABI tag Linux $kernel; $file_line"
