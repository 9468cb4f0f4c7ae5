# Sourced by the scripts: installs missing Debian packages, or says how to.
#
#   require_packages PACKAGE...
#
# As root, installs whatever is missing with apt-get (enabling the i386 architecture
# first when a PACKAGE ends in :i386). As anyone else, prints the exact command that
# would do it and exits 1.

package_missing() {
  ! dpkg-query -W -f='${Status}\n' "$1" 2>/dev/null | grep -q '^install ok installed$'
}

require_packages() {
  local missing=() package needs_i386=no
  for package in "$@"; do
    if package_missing "$package"; then
      missing+=("$package")
      case "$package" in *:i386) needs_i386=yes ;; esac
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  local install="apt-get install -y ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "gzpeek: missing packages: ${missing[*]}" >&2
    echo "Install them as root with:" >&2
    if [ "$needs_i386" = yes ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
      echo "  dpkg --add-architecture i386 && apt-get update && $install" >&2
    else
      echo "  apt-get update && $install" >&2
    fi
    exit 1
  fi

  echo "gzpeek: installing ${missing[*]}"
  if [ "$needs_i386" = yes ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $install -qq
}
