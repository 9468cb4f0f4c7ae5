#!/usr/bin/env bash
# Prints the path of glibc-source_VERSION_all.deb, Debian's package of glibc's complete
# source (the upstream tarball, Debian's patches and build scripts), for the VERSION of
# the libc6-dev that the static programs link: the same on every architecture, or it
# stops. The first call fetches it with apt, which checks it against the archive's
# signed index; every later one, as any user and at any time (reprotest's varied build,
# under faketime, where apt may take the archive's Release files for expired), reads it
# from the cache.
#
#   glibc-source.sh ARCHITECTURE...
#
# The cache is GZPEEK_CACHE_DIR (default /var/cache/gzpeek, or /var/tmp/gzpeek-cache
# where that cannot be written), outside any checkout and HOME, one folder per version,
# readable by everyone. The machine's apt configuration is left as it is.
set -eu -o pipefail

fail() {
  echo "glibc-source: $*" >&2
  exit 1
}
[ $# -gt 0 ] || fail "name the architectures whose libc6-dev is linked"
version=''
for architecture in "$@"; do
  installed=$(dpkg-query -W -f='${Version}' "libc6-dev:$architecture" 2>/dev/null) ||
    fail "libc6-dev:$architecture is not installed"
  [ -z "$version" ] || [ "$installed" = "$version" ] ||
    fail "libc6-dev:$architecture is $installed, but libc6-dev:$1 is $version: upgrade them to one version"
  version=$installed
done

# dpkg's file name: an epoch's colon is left out.
file=glibc-source_${version#*:}_all.deb
cache=${GZPEEK_CACHE_DIR:-/var/cache/gzpeek}
deb="$cache/glibc-source/$version/$file"
if [ ! -f "$deb" ] && { ! mkdir -p "$cache/glibc-source" 2>/dev/null || [ ! -w "$cache/glibc-source" ]; }; then
  [ -z "${GZPEEK_CACHE_DIR:-}" ] || fail "cannot write to $cache/glibc-source"
  deb="/var/tmp/gzpeek-cache/glibc-source/$version/$file"
fi
if [ ! -f "$deb" ]; then
  (umask 022 && mkdir -p "$(dirname "$deb")")
  download=$(mktemp -d "$(dirname "$deb")/download.XXXXXX")
  trap 'rm -rf "$download"' EXIT
  chmod 755 "$download"  # apt's _apt user writes the file there
  if ! (cd "$download" && apt-get download -q "glibc-source=$version") >"$download/apt.log" 2>&1; then
    fail "the archive does not serve glibc-source $version, the source of the installed libc6-dev (a newer glibc has shipped): upgrade libc6-dev on every architecture (apt-get update && apt-get upgrade) and release again"
  fi
  fetched=("$download"/glibc-source_*_all.deb)
  said=$(dpkg-deb -f "${fetched[0]}" Package Version)
  [ "$said" = "Package: glibc-source
Version: $version" ] || fail "apt fetched ${fetched[0]##*/}, not glibc-source $version"
  chmod 644 "${fetched[0]}"
  mv "${fetched[0]}" "$deb"  # whole or not at all: a release in parallel reads it
fi
echo "$deb"
