# shellcheck shell=bash
# Sourced by the install and package tests.
#
#   installed_files linux|windows
#     Prints the files that an install puts under its prefix, one a line: the one list
#     that every install check holds an install to.
#
#   holds_installed_files linux|windows DIR
#     Succeeds when DIR holds exactly the files that installed_files names; otherwise
#     prints "WHAT IT HOLDS not WHAT IT SHOULD" and fails.
#
#   install_tree BUILD_DIR PREFIX [--strip]
#     Installs BUILD_DIR under PREFIX (and $DESTDIR, if set), stripped with --strip as
#     CPack strips. It installs the component that holds every install rule, so that
#     cmake writes its record to install_manifest_gzpeek.txt: install_manifest.txt is
#     the record of the user's own install, which a test must leave as it found it.

installed_files() {
  case "$1" in
  linux)
    printf '%s\n' bin/gzpeek share/man/man1/gzpeek.1.gz share/doc/gzpeek/README.md \
      share/doc/gzpeek/copyright share/doc/gzpeek/changelog.gz
    ;;
  windows)
    # As Windows console tools ship: everything in the top folder.
    printf '%s\n' gzpeek.exe README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt
    ;;
  *)
    echo "installed_files: linux or windows, not $1" >&2
    return 1
    ;;
  esac
}

holds_installed_files() {
  local held expected
  # shellcheck disable=SC2312 # a pipeline: every script that sources this runs with pipefail
  held=$(cd "$2" && find . -type f -printf '%P\n' | LC_ALL=C sort)
  # shellcheck disable=SC2312 # a pipeline: every script that sources this runs with pipefail
  expected=$(installed_files "$1" | LC_ALL=C sort)
  [ "$held" = "$expected" ] && return 0
  echo "${held//$'\n'/ } not ${expected//$'\n'/ }"
  return 1
}

install_tree() {
  local build=$1 prefix=$2 strip=()
  [ "${3:-}" = --strip ] && strip=(--strip)
  cmake --install "$build" --prefix "$prefix" --component gzpeek "${strip[@]}"
}
