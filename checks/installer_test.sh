#!/usr/bin/env bash
# The MSI under Wine, in a fresh prefix of the program's word size: installs silently,
# puts gzpeek on the system PATH so that a new cmd finds it in any folder, registers
# it, uninstalls without a trace; a higher version upgrades it in place, and a lower
# one is then refused. Its package code is one package's: the same files give the
# same code, and a gzpeek.exe one byte longer under the same version another.
#
#   installer_test.sh BUILD_DIR VERSION win32|win64 WINE PRISTINE_PREFIX
#
# The fresh prefix is a copy of PRISTINE_PREFIX (scripts/lib/wine-prefix.sh).
set -eu -o pipefail

build=$1 version=$2 system=$3 wine=$4 pristine=$5 msi_script=$6
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/wine-msi.sh"
. "$here/lib/install.sh"
work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
export WINEARCH=$system
quiet_wayland "$work/runtime"
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "installer: $*" >&2
  exit 1
}

# This version's package, and one of a higher version whose gzpeek.exe differs.
IFS=. read -r major minor patch <<<"$version"
higher="$major.$minor.$((patch + 1))"
install_tree "$build" "$work/stage-$version" >/dev/null
cp -a "$work/stage-$version" "$work/stage-$higher"
printf 'higher' >>"$work/stage-$higher/gzpeek.exe"  # a trailing overlay: still runs
# build_msi STAGE VERSION NAME: $work/NAME.msi, of the files in STAGE.
build_msi() {
  cmake -DSTAGE="$1" -DVERSION="$2" -DSYSTEM="$system" \
    "-DMANUFACTURER=The gzpeek developers" "-DDESCRIPTION=gzpeek" \
    -DOUTPUT="$work/$3.msi" -P "$msi_script" >"$work/msi-$3.log" 2>&1 ||
    { cat "$work/msi-$3.log" >&2; fail "building the $3 package failed"; }
}
for v in "$version" "$higher"; do build_msi "$work/stage-$v" "$v" "gzpeek-$v"; done

# One package code per package: again from the same files, and with one byte more.
cp -a "$work/stage-$version" "$work/stage-changed"
printf 'x' >>"$work/stage-changed/gzpeek.exe"
build_msi "$work/stage-$version" "$version" again
build_msi "$work/stage-changed" "$version" changed
package_code() {
  msiinfo suminfo "$work/$1.msi" | sed -n 's/^Revision number (UUID): //p'
}
code=$(package_code "gzpeek-$version")
again=$(package_code again)
changed=$(package_code changed)
[ -n "$code" ] || fail "the package has no package code"
[ "$again" = "$code" ] || fail "two builds of the same files have the package codes $code and $again"
[ "$changed" != "$code" ] || fail "a gzpeek.exe one byte longer keeps the package code $code"

"$here/../scripts/lib/wine-prefix.sh" "$pristine" "$WINEPREFIX"
# msiexec ACTION MSI: the MSI at that Unix path, quietly, with a log. Every msiexec
# exit code is Windows' own; Wine's Unix exit status keeps its low byte.
msiexec() {
  local status=0 msi
  msi=$(winepath -w "$2") || return 1
  "$wine" msiexec "$1" "$msi" /qn /l*v "$work/msiexec.log" || status=$?
  wineserver -w
  return "$status"
}
folder="$WINEPREFIX/drive_c/Program Files/gzpeek"
path_before=$(system_path)
mkdir "$work/anywhere"
cp "$here/../examples/input.txt.gz" "$work/anywhere/"
by_name() {
  (cd "$work/anywhere" && "$wine" cmd /c gzpeek)
}

echo "installer: msiexec /i gzpeek-$version.msi /qn"
# shellcheck disable=SC2310 # msiexec returns Windows' status, checked here
msiexec /i "$work/gzpeek-$version.msi" || fail "installing failed (status $?)"
for file in gzpeek.exe README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt; do
  cmp "$folder/$file" "$work/stage-$version/$file" || fail "$file is not installed in $folder"
done
path_now=$(system_path)
[ "$path_now" = "$path_before;C:\\Program Files\\gzpeek\\" ] ||
  fail "the system PATH is $path_now, not the earlier one with the folder at its end"
# shellcheck disable=SC2310 # one_installed: a predicate that says why it fails
why=$(one_installed) || fail "listed as installed: $why"
"$here/example_test.sh" --crlf "$folder/gzpeek.exe" "$wine" >/dev/null
expected=$(cd "$work/anywhere" && "$wine" "$folder/gzpeek.exe" | od -c)
[[ $expected == *'\r  \n'* ]] || fail "gzpeek.exe wrote no CR LF: $expected"
shown=$(by_name | od -c)
[ "$shown" = "$expected" ] || fail "a new cmd /c gzpeek printed $shown"

echo "installer: msiexec /x, then nothing is left"
# shellcheck disable=SC2310 # msiexec returns Windows' status, checked here
msiexec /x "$work/gzpeek-$version.msi" || fail "uninstalling failed (status $?)"
if [ -e "$folder" ]; then
  left=$(ls -A "$folder")
  fail "$folder is still there: $left"
fi
# Wine's msi leaves the separator of an appended part behind; Windows does not.
after=$(system_path)
[ "$after" = "$path_before" ] || [ "$after" = "$path_before;" ] ||
  fail "the system PATH is $after after uninstalling, not $path_before"
listed=$(installed)
[ -z "$listed" ] || fail "still listed as installed: $listed"
# Nothing to run by name: cmd fails, and what it prints is the point, not its status.
# shellcheck disable=SC2310 # by_name: one command, no later step to skip
shown=$(by_name) || true
[ -z "$shown" ] || fail "gzpeek still runs by name: $shown"

echo "installer: $version, then $higher over it, then $version again"
# shellcheck disable=SC2310 # msiexec returns Windows' status, checked here
msiexec /i "$work/gzpeek-$version.msi" || fail "installing again failed (status $?)"
# shellcheck disable=SC2310 # msiexec returns Windows' status, checked here
msiexec /i "$work/gzpeek-$higher.msi" || fail "upgrading failed (status $?)"
cmp "$folder/gzpeek.exe" "$work/stage-$higher/gzpeek.exe" || fail "the upgrade left the old gzpeek.exe"
# shellcheck disable=SC2310 # one_installed: a predicate that says why it fails
why=$(one_installed) || fail "after the upgrade, listed as installed: $why"
path=$(system_path)
entry='C:\Program Files\gzpeek'"\\"
others=${path//"$entry"/}
[ $(((${#path} - ${#others}) / ${#entry})) -eq 1 ] || fail "after the upgrade the system PATH is $path"
status=0
# shellcheck disable=SC2310 # msiexec returns Windows' status, checked here
msiexec /i "$work/gzpeek-$version.msi" || status=$?
[ "$status" -ne 0 ] || fail "installing $version over $higher was not refused"
cmp "$folder/gzpeek.exe" "$work/stage-$higher/gzpeek.exe" || fail "the refused downgrade changed gzpeek.exe"
conditions=$(msiinfo export "$work/gzpeek-$version.msi" LaunchCondition)
[[ $conditions == *"A newer version of gzpeek is already installed"* ]] ||
  fail "the package has no message for a refused downgrade: $conditions"
# shellcheck disable=SC2310 # msiexec returns Windows' status, checked here
msiexec /x "$work/gzpeek-$higher.msi" || fail "uninstalling $higher failed (status $?)"
[ ! -e "$folder" ] || fail "uninstalling $higher left $folder behind"
listed=$(installed)
[ -z "$listed" ] || fail "uninstalling $higher left it listed: $listed"
echo "installer: gzpeek-$version ($system) installs, runs by name, upgrades and uninstalls cleanly"
