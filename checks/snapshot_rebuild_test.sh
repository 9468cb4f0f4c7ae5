#!/usr/bin/env bash
# A rebuild from a past state of the archive, as RELEASING.md tells a rebuilder to make
# one, offline: the archive that the publisher's release root was made from (its
# InRelease and index files, Debian's signatures kept, and the .debs it installed) is
# laid out on 127.0.0.1 as Debian's snapshot archive lays one out, one address a suite
# (checks/lib/snapshot-archive.py); a downloader's copy of the signed release DIST
# (SHA256SUMS, the files it lists, and its OpenPGP signature and key where it has
# them) goes in ~/Downloads/gzpeek of a new home, the addresses in ~/gzpeek-snapshot.list,
# and RELEASING's recipes snapshot-root and snapshot-rebuild run as written, in an
# empty environment (GZPEEK_ROOTS_CACHE alone passes, a setting of the machine's), with a clock eight days on, past the Valid-Until of
# bookworm-security's Release: the first at once, the two together in the unpacked
# source tarball once DIST is there (its SHA256SUMS; the caller may still be making
# it, for up to 15 minutes), the root then made already. The rebuild must give every file of the release byte
# for byte, its record must hold to the root it was made in, and the publisher's root
# must still be there. A mute archive (a second server, which takes each connection
# and never answers): the release root's lookup stops where no root is made from it,
# within the default bound (30 s) and 40 s, naming the archive's address; and once the
# snapshot's own archive falls mute, the lookup goes on in the root made from it, said
# so (there with a bound of 5 s, which the other case has shown to hold).
#
#   snapshot_rebuild_test.sh PUBLISHER_ROOT DIST HOME
set -eu -o pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
. "$here/lib/recipes.sh"
publisher_root=$1 dist=$2 home=$3
mkdir -p "$home"
home=$(cd "$home" && pwd)
work=$(mktemp -d)
servers=()
snapshot_root=''
cleanup() {
  [ ${#servers[@]} -eq 0 ] || kill "${servers[@]}" 2>/dev/null || true
  if [ -n "$snapshot_root" ] && [ "$snapshot_root" != "$publisher_root" ]; then
    rm -rf "$snapshot_root" "$snapshot_root.lock" "$snapshot_root.log"
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM  # its caller gave up: the cleanup still runs
fail() {
  echo "snapshot rebuild: $*" >&2
  exit 1
}
[ -f "$publisher_root/.gzpeek-recipe" ] || fail "$publisher_root is no release root"

mkdir "$work/archive"
# serve NAME MUTE: the archive served as NAME, mute while the file MUTE exists; sets url.
serve() {
  python3 "$here/lib/archive-server.py" "$work/archive" "$work/$1.port" "$2" >"$work/$1.log" 2>&1 &
  servers+=("$!")
  for _ in $(seq 50); do
    [ ! -s "$work/$1.port" ] || break
    sleep 0.1
  done
  [ -s "$work/$1.port" ] || { cat "$work/$1.log"; fail "the archive's server $1 did not start"; }
  url=http://127.0.0.1:$(<"$work/$1.port")
}
touch "$work/always-mute"
serve mute "$work/always-mute"
/usr/bin/python3 -B "$here/lib/snapshot-archive.py" "$publisher_root" "$work/archive" "$url" >"$work/mute.list"
mute_url=$url
serve snapshot "$work/mute"
sed "s,$mute_url/,$url/," "$work/mute.list" >"$home/gzpeek-snapshot.list"

# mute LIST [ENV...]: the lookup of LIST's root, its archive mute, in $work/LIST.*.
mute() {
  local status=0 started=$SECONDS
  env GZPEEK_RELEASE_SOURCES="$work/$1" "${@:2}" "$top/packaging/release-root.sh" >"$work/$1.out" 2>"$work/$1.err" ||
    status=$?
  echo "$status $((SECONDS - started))" >"$work/$1.ended"
}
# address LIST: the address of LIST's first suite.
address() {
  local first
  first=$(head -n 1 "$work/$1")
  first=${first% * *}
  first=${first##* }
  echo "${first%/}"
}
mute mute.list &
unmade=$!

# Eight days on, as libfaketime sets it for every program of the recipe: past the
# Valid-Until of bookworm-security's Release, or this checks nothing.
faked=(LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1 FAKETIME=+8d FAKETIME_DISABLE_SHM=1)
[ -r "${faked[0]#LD_PRELOAD=}" ] || fail "no libfaketime (package libfaketime) to set the clock on with"
security=$(find "$work/archive/archive/debian-security" -path '*/dists/bookworm-security/InRelease')
valid_until=$(sed -n 's/^Valid-Until: //p' "$security")
[ -n "$valid_until" ] || fail "bookworm-security's Release has no Valid-Until"
valid_until=$(date -u -d "$valid_until" +%s)
faked_now=$(env "${faked[@]}" date +%s)
[ "$faked_now" -gt "$valid_until" ] || fail "the recipe's clock ($faked_now) is not past Valid-Until ($valid_until)"

# The recipes, in a shell of the rebuilder's own; it runs as root here, where their
# sudo has nothing to add.
mkdir "$work/bin"
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin/sudo"
# rebuilder NAME SCRIPT: SCRIPT run so, its output in $work/NAME.log.
rebuilder() {
  env -i HOME="$home" PATH="$work/bin:/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin" TERM=dumb \
    ${GZPEEK_ROOTS_CACHE:+"GZPEEK_ROOTS_CACHE=$GZPEEK_ROOTS_CACHE"} \
    "${faked[@]}" bash -e -o pipefail "$2" </dev/null >"$work/$1.log" 2>&1 ||
    { tail -n 40 "$work/$1.log" >&2; fail "RELEASING.md's $1 recipes stopped (above)"; }
}
{
  printf 'cd %q\n' "$top"
  recipe "$top/RELEASING.md" snapshot-root
} >"$work/root.sh"
echo "snapshot rebuild: RELEASING.md's recipe snapshot-root, with $url as the snapshot archive, eight days on"
rebuilder root "$work/root.sh"
snapshot_root=$(GZPEEK_RELEASE_SOURCES=$home/gzpeek-snapshot.list "$top/packaging/release-root.sh")

# What a downloader has, once the caller has made it.
for _ in $(seq 900); do
  [ ! -f "$dist/SHA256SUMS" ] || break
  sleep 1
done
[ -f "$dist/SHA256SUMS" ] || fail "$dist holds no release after 15 minutes"
dist=$(cd "$dist" && pwd)
listed=$(sed 's/^[0-9a-f]\{64\}  //' "$dist/SHA256SUMS")
mapfile -t files <<<"$listed"
signatures=()
for file in SHA256SUMS.sig gzpeek-release-key.gpg; do
  [ ! -f "$dist/$file" ] || signatures+=("$file")
done
mkdir -p "$home/Downloads/gzpeek"
(cd "$dist" && cp SHA256SUMS ${signatures[@]+"${signatures[@]}"} "${files[@]}" "$home/Downloads/gzpeek/")
version=$(dpkg-parsechangelog -l "$top/packaging/changelog" -S Version)
tarball=gzpeek-$version.tar.gz
[ -f "$dist/$tarball" ] || fail "$dist holds no $tarball"
mkdir "$work/src"
tar -xzf "$dist/$tarball" -C "$work/src"
src=$work/src/${tarball%.tar.gz}
{
  recipe "$top/RELEASING.md" snapshot-root
  printf 'cd %q\n' "$src"
  recipe "$top/RELEASING.md" snapshot-rebuild
} >"$work/shell.sh"
echo "snapshot rebuild: RELEASING.md's recipes snapshot-root and snapshot-rebuild, in $tarball"
rebuilder shell "$work/shell.sh"
grep -E '^buildinfo: ' "$work/shell.log" || { cat "$work/shell.log" >&2; fail "the recipe held no record to its root"; }
grep -c ': OK$' "$work/shell.log" | sed 's/^/snapshot rebuild: sha256sum -c: OK for /; s/$/ files/'

[ "$snapshot_root" != "$publisher_root" ] || fail "the snapshot's root is the publisher's"
[ -f "$publisher_root/.gzpeek-recipe" ] || fail "making the snapshot's root removed the publisher's"
grep -qF '[check-valid-until=no]' "$snapshot_root/etc/apt/sources.list" ||
  fail "the snapshot's root was not given check-valid-until=no"
for file in "${files[@]}" SHA256SUMS ${signatures[@]+"${signatures[@]}"}; do
  cmp "$dist/$file" "$src/dist/$file" || fail "$file differs between the release and its rebuild from the snapshot"
done
echo "snapshot rebuild: ${#files[@]} files and the signatures, byte for byte, from a root of the snapshot, beside the publisher's"

cp "$home/gzpeek-snapshot.list" "$work/made.list"
touch "$work/mute"
mute made.list GZPEEK_ARCHIVE_TIMEOUT=5
read -r status took <"$work/made.list.ended"
said=$(address made.list)
if [ "$status" -ne 0 ] || [ "$(<"$work/made.list.out")" != "$snapshot_root" ] || [ "$took" -ge 40 ] ||
  ! grep -qF "gzpeek: the archive at $said did not answer within 5 s (GZPEEK_ARCHIVE_TIMEOUT), so whether it moved is not known: building in the root made from it on " "$work/made.list.err"; then
  cat "$work/made.list.err"
  fail "with its archive mute, the lookup of the snapshot's root ended with $status after $took s"
fi
wait "$unmade"
read -r status took <"$work/mute.list.ended"
said=$(address mute.list)
if [ "$status" -eq 0 ] || [ "$took" -ge 40 ] ||
  ! grep -qF "gzpeek: the archive at $said did not answer within 30 s (GZPEEK_ARCHIVE_TIMEOUT), and no release root is made from it yet" "$work/mute.list.err"; then
  cat "$work/mute.list.err"
  fail "with an archive that is mute and no root made from it, the lookup ended with $status after $took s"
fi
echo "snapshot rebuild: a mute archive, named, stops the lookup within 30 s where no root is made from it, and gives the root made from it where there is one"
