# shellcheck shell=bash
# Sourced by the checks that hold what a release ships to the Debian packages that
# built it (notices_test.sh, sbom_test.sh, linux_tarball_test.sh). A
# release is built in its root (packaging/release-root.sh), a Debian 12 root whatever
# this machine runs: where GZPEEK_BUILD_ROOT names that root, these checks ask it,
# not this machine, which packages, files and flags went into the build.
#
#   in_build_root COMMAND...
#     COMMAND in the root, with the current folder and the temporary folder as they
#     are here; where GZPEEK_BUILD_ROOT is unset, COMMAND here.
#   build_root_file PATH
#     Prints where this machine sees the build's file PATH: in the root, or here.

. "$(dirname "${BASH_SOURCE[0]}")/../../packaging/release-root.sh"

in_build_root() {
  if [ -z "${GZPEEK_BUILD_ROOT:-}" ]; then
    "$@"
  else
    in_release_root "$GZPEEK_BUILD_ROOT" "${TMPDIR:-/tmp}" -- "$@"
  fi
}

build_root_file() {
  echo "${GZPEEK_BUILD_ROOT:-}$1"
}
