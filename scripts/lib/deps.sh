# shellcheck shell=bash
# Sourced by the scripts: installs missing Debian packages, or says how to.
#
#   require_packages PACKAGE...
#     As root, installs whatever is missing with apt-get, first enabling any foreign
#     architecture that a PACKAGE:ARCH names. As anyone else, prints the exact command
#     that would do it and exits 1.
#
#   unpack_packages DIR PACKAGE:ARCH...
#     Downloads the packages with apt-get download (no install) and unpacks them into
#     DIR, once: for libraries of an architecture that cannot be installed beside the
#     machine's own.

package_missing() {
  ! dpkg-query -W -f='${Status}\n' "$1" 2>/dev/null | grep -q '^install ok installed$'
}

# The foreign architectures that the packages name and dpkg does not have yet.
architectures_to_add() {
  local package arch
  for package in "$@"; do
    case "$package" in
    *:*)
      arch=${package##*:}
      if [ "$arch" != "$(dpkg --print-architecture)" ] &&
        ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
        echo "$arch"
      fi
      ;;
    esac
  done | sort -u
}

# as_root WHY COMMAND PACKAGE...: as root, enables the foreign architectures that the
# packages name and updates apt's lists, for the caller to run COMMAND's work next;
# as anyone else, prints WHY, the commands that would do it all, and exits 1.
as_root() {
  local why=$1 command=$2
  shift 2
  local arches
  arches=$(architectures_to_add "$@")
  if [ "$(id -u)" -ne 0 ]; then
    echo "gzpeek: $why: $*" >&2
    echo "Run as root:" >&2
    local arch
    for arch in $arches; do echo "  dpkg --add-architecture $arch" >&2; done
    echo "  apt-get update && $command" >&2
    exit 1
  fi
  local arch
  for arch in $arches; do dpkg --add-architecture "$arch"; done
  apt-get update -qq
}

require_packages() {
  local missing=() package
  for package in "$@"; do
    package_missing "$package" && missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  as_root "missing packages" "apt-get install -y ${missing[*]}" "${missing[@]}"
  echo "gzpeek: installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}

unpack_packages() {
  local dir=$1
  shift
  [ -f "$dir/.unpacked" ] && return 0
  local debs
  debs=$(mktemp -d)
  if [ -n "$(architectures_to_add "$@")" ] ||
    ! (cd "$debs" && apt-get download -qq "$@" 2>/dev/null); then
    as_root "packages to unpack" "apt-get download $*" "$@"
    (cd "$debs" && apt-get download -qq "$@")
  fi
  rm -rf "$dir"
  mkdir -p "$dir"
  # The mark says every package is there: set it only then, even for a caller that
  # runs without set -e.
  local deb count=0
  for deb in "$debs"/*.deb; do
    [ -f "$deb" ] && dpkg-deb -x "$deb" "$dir" && count=$((count + 1))
  done
  rm -rf "$debs"
  if [ "$count" -ne $# ]; then
    echo "gzpeek: unpacked $count of the $# packages $* into $dir" >&2
    return 1
  fi
  touch "$dir/.unpacked"
}
