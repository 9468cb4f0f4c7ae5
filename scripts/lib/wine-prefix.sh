#!/bin/sh
# Makes PREFIX a fresh Wine prefix, of the word size WINEARCH names: a copy of
# PRISTINE, which wineboot makes first where it is not there yet and nothing ever runs
# in. wineboot takes tens of seconds, a copy well under one. Several processes may ask
# for copies of one PRISTINE at once.
#
#   wine-prefix.sh PRISTINE PREFIX
set -eu

pristine=$1 prefix=$2
mkdir -p "$(dirname "$pristine")"  # for its lock, in a fresh checkout too
(
  flock 9
  # Made aside, and put in place only whole: a wineboot cut short (a crash, a kill under
  # load) leaves system.reg without the DLLs, and every copy would inherit that.
  if [ ! -f "$pristine/.gzpeek-whole" ]; then
    rm -rf "$pristine" "$pristine.new"
    if ! WINEPREFIX=$pristine.new wineboot --init >/dev/null 2>&1 || ! WINEPREFIX=$pristine.new wineserver -w ||
      [ ! -f "$pristine.new/drive_c/windows/system32/kernel32.dll" ]; then
      echo "wine-prefix: wineboot did not make a whole prefix in $pristine.new" >&2
      exit 1
    fi
    touch "$pristine.new/.gzpeek-whole"
    mv "$pristine.new" "$pristine"
  fi
) 9>"$pristine.lock"
rm -rf "$prefix"
cp -a "$pristine" "$prefix"
