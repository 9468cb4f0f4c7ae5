# shellcheck shell=bash
# Sourced by the installer tests, which set wine (Wine's path) and WINEPREFIX first.
# shellcheck disable=SC2154 # wine is the sourcing test's
#
#   system_path
#     Prints the system PATH as the prefix's registry holds it.
#   installed
#     Prints Wine's uninstaller entry of each gzpeek installed, one a line.
#   one_installed
#     Succeeds when exactly one gzpeek is installed; otherwise prints the entries it
#     found (or "nothing") and fails.

system_path() {
  local query
  query=$("$wine" reg query 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' /v PATH) ||
    return 1
  sed -n 's/^ *PATH *REG_[A-Z_]*SZ *//p' <<<"${query//$'\r'/}"
}

installed() {
  local list
  list=$("$wine" uninstaller --list) || return 1
  grep -F '|||gzpeek' <<<"${list//$'\r'/}" || true
}

one_installed() {
  local listed
  listed=$(installed) || return 1
  [ -n "$listed" ] && [[ $listed != *$'\n'* ]] && return 0
  echo "${listed:-nothing}"
  return 1
}
