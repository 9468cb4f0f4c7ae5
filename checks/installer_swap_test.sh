#!/usr/bin/env bash
# One gzpeek per machine: in a fresh 64-bit Wine prefix, the win32 MSI and then the
# win64 one, and in another the other way round, each leave one gzpeek installed (the
# second), one PATH entry (its folder), and gzpeek running by name in a new cmd.
#
#   installer_swap_test.sh WIN32_MSI WIN64_MSI WINE PRISTINE_PREFIX
#
# Each prefix is a copy of PRISTINE_PREFIX, a 64-bit one (scripts/lib/wine-prefix.sh).
set -eu -o pipefail

declare -A msi_of=([win32]=$(realpath "$1") [win64]=$(realpath "$2"))
wine=$3 pristine=$4
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/wine-msi.sh"
. "$here/lib/data-line.sh"
work=$(mktemp -d)
export WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' WINEARCH=win64
quiet_wayland "$work/runtime"
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "installer swap: $*" >&2
  exit 1
}
declare -A folder_of=([win32]='C:\Program Files (x86)\gzpeek' [win64]='C:\Program Files\gzpeek')
install() {
  local msi
  msi=$(winepath -w "${msi_of[$1]}")
  "$wine" msiexec /i "$msi" /qn /l*v "$work/msiexec-$1.log" ||
    fail "installing the $1 MSI failed (status $?)"
  wineserver -w
}
mkdir "$work/anywhere"
cp "$here/../examples/input.txt.gz" "$work/anywhere/"
# The example's line, each newline as CR LF (Windows text mode).
expected=$(data_line --crlf "$here/../examples/input.txt")

for order in "win32 win64" "win64 win32"; do
  read -r first second <<<"$order"
  export WINEPREFIX=$work/prefix-$first-$second
  "$here/../scripts/lib/wine-prefix.sh" "$pristine" "$WINEPREFIX"
  install "$first"
  install "$second"
  # shellcheck disable=SC2310 # one_installed: a predicate that says why it fails
  why=$(one_installed) || fail "$first, then $second: listed as installed: $why"
  first_folder=$(winepath -u "${folder_of[$first]}")
  second_folder=$(winepath -u "${folder_of[$second]}")
  [ ! -e "$first_folder" ] || fail "$first, then $second: the $first folder is still there"
  [ -f "$second_folder/gzpeek.exe" ] || fail "$first, then $second: no gzpeek.exe in ${folder_of[$second]}"
  path=$(system_path)
  entries=$(tr ';' '\n' <<<"$path" | grep -ci 'gzpeek' || true)
  [ "$entries" -eq 1 ] || fail "$first, then $second: the system PATH has $entries gzpeek entries: $path"
  [[ ";$path;" == *";${folder_of[$second]}\\;"* ]] ||
    fail "$first, then $second: the system PATH lacks ${folder_of[$second]}: $path"
  # Wine's msi leaves the removed entry's separator behind (";;"), and Wine's cmd
  # stops its search at an empty PATH element, which Windows' skips: the run by name
  # drops it first.
  shown=$(cd "$work/anywhere" && "$wine" cmd /c 'set PATH=%PATH:;;=;%&& gzpeek')
  [ "$shown" = "$expected" ] || fail "$first, then $second: cmd /c gzpeek showed ${shown@Q}"
  wineserver -k 2>/dev/null || true
  echo "installer swap: $first, then $second: one gzpeek ($second), one PATH entry, runs by name"
done
