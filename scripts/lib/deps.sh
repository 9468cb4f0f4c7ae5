# shellcheck shell=bash
# Sourced by the scripts: installs missing Debian packages, or says how to.
#
#   packages_for PURPOSE...
#     Prints the packages that the purposes need, one a line, each once, in the order
#     scripts/lib/packages.txt names them (the one list of them), followed by what
#     the rows of machines.txt add (machine_purposes).
#
#   packages_into ARRAY PURPOSE...
#     Sets the array named ARRAY to packages_for's list; exits if a purpose is unknown.
#
#   require_purposes PURPOSE...
#     require_packages with the packages of those purposes.
#
#   require_packages PACKAGE...
#     As root, installs whatever is missing with apt-get, without the packages that
#     apt merely recommends (a leg that needs one names it in packages.txt), first
#     enabling any foreign architecture that a PACKAGE:ARCH names. As anyone else, prints the exact command
#     that would do it and exits 1.
#
#   debian_archives
#     Sets archive and security to the Debian archive and security archive that this
#     machine's apt takes its packages from; exits if apt names none.
#
#   unpack_packages DIR PACKAGE:ARCH...
#     Downloads the packages with apt-get download (no install) and unpacks them into
#     DIR, once: for libraries of an architecture that cannot be installed beside the
#     machine's own.

. "$(dirname "${BASH_SOURCE[0]}")/machines.sh"

packages_for() {
  local list lines
  list="$(dirname "${BASH_SOURCE[0]}")/packages.txt"
  # The list, then the lines that follow from the machines' rows.
  # shellcheck disable=SC2310 # machine_purposes: one command, no later step to skip
  lines=$(cat "$list" && machine_purposes) || return 1
  awk -v wanted="$*" -v list="$list" '
    !/^[[:space:]]*(#|$)/ { for (i = 2; i <= NF; i++) words[$1] = words[$1] " " $i }
    function add(purpose,   n, w, i) {
      if (!(purpose in words)) { print "gzpeek: no purpose " purpose " in " list " or machines.txt" > "/dev/stderr"; failed = 1; return }
      if (purpose in taken) return
      taken[purpose] = 1
      n = split(words[purpose], w, " ")
      for (i = 1; i <= n; i++)
        if (w[i] ~ /^@/) add(substr(w[i], 2))
        else if (!(w[i] in seen)) { seen[w[i]] = 1; print w[i] }
    }
    END {
      n = split(wanted, p, " ")
      for (i = 1; i <= n; i++) add(p[i])
      exit failed
    }' <<<"$lines"
}

packages_into() {
  local -n into=$1
  shift
  local list
  # shellcheck disable=SC2310 # packages_for: each of its steps has its own failure path
  list=$(packages_for "$@") || exit 1
  # shellcheck disable=SC2034 # into is the caller's array, by name
  mapfile -t into <<<"$list"
}

require_purposes() {
  local packages
  packages_into packages "$@"
  require_packages "${packages[@]}"
}

# Missing: neither installed nor provided by a package that is (a package of another
# name may provide it, and conflict with it).
package_missing() {
  local status provided
  status=$(dpkg-query -W -f='${Status}\n' "$1" 2>/dev/null) || true
  ! grep -qx 'install ok installed' <<<"$status" || return 1
  provided=$(dpkg-query -W -f='${db:Status-Abbrev} ${Provides}\n' 2>/dev/null) || true
  ! awk -v wanted="$1" '$1 ~ /^.i/ { gsub(/\([^)]*\)/, ""); gsub(/,/, " "); for (i = 2; i <= NF; i++) if ($i == wanted) found = 1 }
    END { exit !found }' <<<"$provided"
}

# The foreign architectures that the packages name and dpkg does not have yet.
architectures_to_add() {
  local package arch own foreign
  own=$(dpkg --print-architecture) && foreign=$(dpkg --print-foreign-architectures) || return 1
  for package in "$@"; do
    case "$package" in
    *:*)
      arch=${package##*:}
      if [ "$arch" != "$own" ] && ! grep -qx "$arch" <<<"$foreign"; then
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
  if [ "$EUID" -ne 0 ]; then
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
    # shellcheck disable=SC2310 # package_missing: a predicate, called as one
    package_missing "$package" && missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  as_root "missing packages" "apt-get install -y --no-install-recommends ${missing[*]}" "${missing[@]}"
  echo "gzpeek: installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# A subshell of its own, so that its trap removes the downloads however it ends.
unpack_packages() (
  dir=$1
  shift
  [ -f "$dir/.unpacked" ] && exit 0
  debs=$(mktemp -d)
  trap 'rm -rf "$debs"' EXIT
  # shellcheck disable=SC2311 # architectures_to_add: each of its steps has its own failure path
  to_add=$(architectures_to_add "$@")
  if [ -n "$to_add" ] ||
    ! (cd "$debs" && apt-get download -qq "$@" 2>/dev/null); then
    as_root "packages to unpack" "apt-get download $*" "$@"
    (cd "$debs" && apt-get download -qq "$@") || exit 1
  fi
  rm -rf "$dir"
  mkdir -p "$dir"
  # The mark says every package is there: set it only then, even for a caller that
  # runs without set -e.
  count=0
  for deb in "$debs"/*.deb; do
    [ -f "$deb" ] && dpkg-deb -x "$deb" "$dir" && count=$((count + 1))
  done
  if [ "$count" -ne $# ]; then
    echo "gzpeek: unpacked $count of the $# packages $* into $dir" >&2
    exit 1
  fi
  touch "$dir/.unpacked"
)

debian_archives() {
  local targets
  # shellcheck disable=SC2016 # $(REPO_URI) is apt's own field syntax
  targets=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Created-By: Packages' | sort -u)
  archive=$(awk '$2 !~ /-(security|updates)$/ { print $1; exit }' <<<"$targets")
  security=$(awk '$2 ~ /-security$/ { print $1; exit }' <<<"$targets")
  if [ -z "$archive" ] || [ -z "$security" ]; then
    echo "gzpeek: apt names no Debian archive and security archive" >&2
    exit 1
  fi
}
