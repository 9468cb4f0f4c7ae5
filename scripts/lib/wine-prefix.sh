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
  if [ ! -f "$pristine/system.reg" ]; then
    rm -rf "$pristine"
    WINEPREFIX=$pristine wineboot --init >/dev/null 2>&1
    WINEPREFIX=$pristine wineserver -w
  fi
) 9>"$pristine.lock"
rm -rf "$prefix"
cp -a "$pristine" "$prefix"
