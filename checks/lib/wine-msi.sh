# shellcheck shell=bash
# Sourced by the installer tests, which set wine (Wine's path) and WINEPREFIX first.
# shellcheck disable=SC2154 # wine is the sourcing test's
#
#   quiet_wayland DIR
#     Where the environment names no XDG_RUNTIME_DIR, sets it to DIR, made private:
#     Wine 10's Wayland driver otherwise says so on stderr each time a prefix's server
#     starts.
#   system_path
#     Prints the system PATH as the prefix's registry holds it.
#   installed
#     Prints Wine's uninstaller entry of each gzpeek installed, one a line.
#   one_installed
#     Succeeds when exactly one gzpeek is installed; otherwise prints the entries it
#     found (or "nothing") and fails.

quiet_wayland() {
  if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR=$1
    mkdir -p "$1" && chmod 700 "$1"
  fi
}

system_path() {
  local query
  query=$("$wine" reg query 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' /v PATH) ||
    return 1
  sed -n 's/^ *PATH *REG_[A-Z_]*SZ *//p' <<<"${query//$'\r'/}"
}

installed() {
  local list
  # Wine 10 writes the list to standard error, Wine 8 to standard output.
  list=$("$wine" uninstaller --list 2>&1) || return 1
  grep -F '|||gzpeek' <<<"${list//$'\r'/}" || true
}

one_installed() {
  local listed
  listed=$(installed) || return 1
  [ -n "$listed" ] && [[ $listed != *$'\n'* ]] && return 0
  echo "${listed:-nothing}"
  return 1
}
