# shellcheck shell=bash
# Sourced by the scripts that ask git about the sources.
#
#   in_own_checkout
#     True when the current folder is the top of a git checkout: not an unpacked
#     tarball or a copy that merely lies inside some other project's checkout, whose
#     files and commits are not these sources'.
in_own_checkout() {
  local top here
  top=$(git rev-parse --show-toplevel 2>/dev/null) && here=$(pwd -P) && [ "$top" = "$here" ]
}
