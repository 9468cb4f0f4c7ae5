#!/usr/bin/env bash
# Benchmark, not a test: what the test command's packages cost a fresh Debian 12
# machine, as the project's scripts install them (without recommended packages) and
# as a plain apt-get install would (with them). Makes a minimal Debian 12 root with
# debootstrap from the archive this machine's apt uses, with the foreign architectures
# that the packages name; then, in a copy of it per way, one after the other (without
# first, so that any cache on the way helps the other), counts the packages apt would
# install, reads the download and disk sizes apt reports, and times the install itself
# (download, unpack, configure). Prints a Markdown table.
#
#   bench/fresh-install.sh [--update-figures]
#
# Needs root. --update-figures also writes the table, dated, to
# bench/fresh-install.md. The roots, about 10 GiB, are removed at the end.
set -eu -o pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh
. scripts/lib/legs.sh
. bench/lib/figures.sh

docs=
case "${1:-}" in
'') ;;
--update-figures) docs=bench/fresh-install.md ;;
*) echo "usage: bench/fresh-install.sh [--update-figures]" >&2; exit 2 ;;
esac
[ "$EUID" -eq 0 ] || { echo "bench: making a Debian root needs root" >&2; exit 1; }
require_purposes fresh-install-bench
debian_archives
packages_into packages "${legs[@]}"
arches=$(printf '%s\n' "${packages[@]}" | sed -n 's/^.*:\([a-z0-9]*\)$/\1/p' | sort -u)

work=$(mktemp -d /var/tmp/gzpeek-fresh-install.XXXXXX)
mounted=()
cleanup() {
  local point
  for point in ${mounted[@]+"${mounted[@]}"}; do umount "$point" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
in_root() {
  local root=$1
  shift
  chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin:/usr/sbin:/sbin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}

base=$work/base
echo "bench: debootstrap of bookworm into $base" >&2
debootstrap --variant=minbase bookworm "$base" "$archive" >"$work/debootstrap.log" 2>&1 ||
  { tail -n 20 "$work/debootstrap.log" >&2; echo "bench: debootstrap failed" >&2; exit 1; }
printf 'deb %s %s main\n' "$archive" bookworm "$archive" bookworm-updates "$security" bookworm-security \
  >"$base/etc/apt/sources.list"
# No service starts in a root.
printf '#!/bin/sh\nexit 101\n' >"$base/usr/sbin/policy-rc.d"
chmod 755 "$base/usr/sbin/policy-rc.d"
for arch in $arches; do in_root "$base" dpkg --add-architecture "$arch"; done
in_root "$base" apt-get -qq update
in_root "$base" apt-get -qq -y dist-upgrade >/dev/null
in_root "$base" apt-get -qq clean

# measure WAY OPTION...: one row of the table, in rows, for a copy of the base root.
measure() {
  local way=$1 root=$work/$1
  shift
  cp -a "$base" "$root"
  mount -t proc proc "$root/proc"
  mounted+=("$root/proc")
  local count summary download disk start took
  count=$(in_root "$root" apt-get install -s "$@" "${packages[@]}" | grep -c '^Inst ')
  # shellcheck disable=SC2310 # in_root returns the command's status
  summary=$(in_root "$root" apt-get install --assume-no "$@" "${packages[@]}" 2>&1 || true)
  download=$(sed -n 's/^Need to get \([^ ]* [^ ]*\) of archives.*/\1/p' <<<"$summary")
  disk=$(sed -n 's/^After this operation, \([^ ]* [^ ]*\) of additional disk space.*/\1/p' <<<"$summary")
  echo "bench: installing $count packages $way recommendations" >&2
  start=$SECONDS
  # shellcheck disable=SC2310 # in_root returns the command's status
  in_root "$root" apt-get install -y -qq "$@" "${packages[@]}" >"$work/$way.log" 2>&1 ||
    { tail -n 20 "$work/$way.log" >&2; echo "bench: the install $way recommendations failed" >&2; exit 1; }
  took=$((SECONDS - start))
  umount "$root/proc"
  echo "| $way | $count | $download | $disk | $((took / 60)) min $((took % 60)) s |" >>"$work/rows"
  rm -rf "$root"
}
measure without --no-install-recommends
measure with
table=$(
  echo "| recommended packages | packages installed | download | disk | install time |"
  echo "| --- | ---: | ---: | ---: | ---: |"
  cat "$work/rows"
)
echo "$table"
if [ -n "$docs" ]; then
  {
    figures_header "Fresh-install figures" bench/fresh-install.sh --update-figures
    echo "Every package that the test command's legs need, installed into a fresh minimal Debian 12 root"
    echo "(debootstrap minbase, with the architectures ${arches//$'\n'/ } added) from $archive."
    echo
    echo "$table"
  } >"$docs"
  echo "bench: wrote $docs"
fi
