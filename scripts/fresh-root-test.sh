#!/usr/bin/env bash
# Tries this commit as a newcomer would on a fresh machine of another Debian release:
# makes a new root of RELEASE (debootstrap minbase with git; RELEASE, RELEASE-updates
# and RELEASE-security from the archive this machine's apt uses), clones the checkout's
# HEAD into it, and there runs the README's two commands, scripts/run-example.sh and
# scripts/test.sh, as root with standard input closed. The root has its own /dev,
# /proc and /tmp (bubblewrap). With --release, a release without keys is made in it
# too, from a clone left as it is, and copied out.
#
#   scripts/fresh-root-test.sh [--without ARCH]... [--release DIST] RELEASE
#
# --without ARCH deletes that machine's row of machines.txt in the clone that the test
# command runs in, for an archive that serves RELEASE-security for too few
# architectures. Needs root and about 20 GB. The root stays in build/fresh-RELEASE for
# a look afterwards, with the test command's legs' logs under
# build/fresh-RELEASE/root/gzpeek/build/legs; the next run makes it anew.
set -eu -o pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh

without=() release_out=''
while [ $# -gt 1 ]; do
  case "$1" in
  --without) without+=("$2") && shift 2 ;;
  --release) release_out=$(realpath -m "$2") && shift 2 ;;
  *) break ;;
  esac
done
[ $# -eq 1 ] || { echo "usage: scripts/fresh-root-test.sh [--without ARCH]... [--release DIST] RELEASE" >&2; exit 2; }
release=$1
[ "$EUID" -eq 0 ] || { echo "gzpeek: making a root takes root" >&2; exit 1; }
require_packages debootstrap bubblewrap git
debian_archives

dir=$PWD/build/fresh-$release
rm -rf "$dir"
mkdir -p "$dir"
echo "fresh root: debootstrap of $release into $dir/root"
debootstrap --variant=minbase --include=git,ca-certificates "$release" "$dir/root" "$archive" >"$dir/debootstrap.log" 2>&1 ||
  { tail -n 20 "$dir/debootstrap.log" >&2; echo "gzpeek: debootstrap of $release failed" >&2; exit 1; }
printf 'deb %s %s main\n' "$archive" "$release" "$archive" "$release-updates" "$security" "$release-security" \
  >"$dir/root/etc/apt/sources.list"
# The root reaches the archive as this machine does: through its name server, host
# names and own certificate authorities (an archive or proxy served over https).
cp /etc/resolv.conf /etc/hosts "$dir/root/etc/"
if [ -d /usr/local/share/ca-certificates ]; then
  cp -R /usr/local/share/ca-certificates/. "$dir/root/usr/local/share/ca-certificates/"
  chroot "$dir/root" update-ca-certificates >/dev/null
fi

git clone -q "$PWD" "$dir/root/root/gzpeek"
# A machine left out, with the README's lines of the files it would ship.
. scripts/lib/machines.sh
for arch in ${without[@]+"${without[@]}"}; do
  tarball=$(machine_fact "$arch" tarball)
  sed -i "/^${arch}[[:space:]]*|/d" "$dir/root/root/gzpeek/machines.txt"
  sed -i "/^| \`gzpeek_<version>_$arch\.deb\` |/d" "$dir/root/root/gzpeek/README.md"
  [ -z "$tarball" ] || sed -i "/^| \`gzpeek-<version>-linux-$tarball\.tar\.gz\` |/d" "$dir/root/root/gzpeek/README.md"
  echo "fresh root: machines.txt and README.md without $arch"
done
[ -z "$release_out" ] || git clone -q "$PWD" "$dir/root/root/gzpeek-release"

# in_fresh_root COMMAND: COMMAND run by bash in the root, as root with every
# capability (it makes roots and mounts of its own), with the environment of a
# fresh login.
in_fresh_root() {
  bwrap --dev-bind "$dir/root" / --dev /dev --perms 1777 --tmpfs /dev/shm --proc /proc --ro-bind /sys /sys --tmpfs /run \
    --cap-add ALL --unshare-pid --unshare-ipc --die-with-parent --chdir /root/gzpeek \
    --clearenv --setenv PATH /usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    --setenv HOME /root --setenv LANG C.UTF-8 --setenv TERM dumb -- /bin/bash -c "$1" </dev/null
}

status=0
echo "fresh root: scripts/run-example.sh"
# shellcheck disable=SC2310 # in_fresh_root: one command, its status kept
in_fresh_root 'apt-get update -qq && scripts/run-example.sh' 2>&1 | tee "$dir/example.log" || status=$?
[ "$status" -eq 0 ] || { echo "gzpeek: scripts/run-example.sh failed in the $release root" >&2; exit 1; }
echo "fresh root: scripts/test.sh (its log: $dir/test.log)"
# shellcheck disable=SC2310 # in_fresh_root: one command, its status kept
in_fresh_root 'scripts/test.sh' >"$dir/test.log" 2>&1 || status=$?
tail -n 30 "$dir/test.log"
[ "$status" -eq 0 ] || { echo "gzpeek: scripts/test.sh failed in the $release root" >&2; exit 1; }
if [ -n "$release_out" ]; then
  echo "fresh root: packaging/release.sh, without keys, from an unchanged clone"
  # shellcheck disable=SC2310 # in_fresh_root: one command, its status said
  in_fresh_root 'cd /root/gzpeek-release && packaging/release.sh' >"$dir/release.log" 2>&1 ||
    { tail -n 30 "$dir/release.log" >&2; echo "gzpeek: the release failed in the $release root" >&2; exit 1; }
  rm -rf "$release_out"
  cp -a "$dir/root/root/gzpeek-release/dist" "$release_out"
  echo "fresh root: the release is in $release_out"
fi
echo "fresh root: in $release, scripts/run-example.sh and scripts/test.sh passed"
