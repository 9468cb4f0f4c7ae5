#!/usr/bin/env bash
# Uninstalling from source, as the README says, removes exactly what the last install
# put in place: a build of the sources (no tests, an install prefix of its own) is
# installed for real, then staged with DESTDIR; uninstalling then removes the staged
# copy, with its empty doc folder, and leaves the real install untouched. Once that
# one is installed again, uninstalling removes it and its doc folder.
#
#   uninstall_test.sh SOURCE_DIR CMAKE CXX_COMPILER
set -eu -o pipefail

source_dir=$1 cmake=$2 compiler=$3
. "$(dirname "$0")/lib/install.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "uninstall: $*" >&2
  exit 1
}
build=$work/build prefix=$work/real stage=$work/stage
# run NAME COMMAND...: its output in $work/NAME.log, shown if it fails.
run() {
  local name=$1
  shift
  "$@" >"$work/$name.log" 2>&1 || { tail -n 30 "$work/$name.log" >&2; fail "$name failed"; }
}
# No build type: nothing here depends on the flags, and the compiler is quickest so.
run configure "$cmake" -S "$source_dir" -B "$build" -DCMAKE_CXX_COMPILER="$compiler" \
  -DGZPEEK_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX="$prefix"
run build "$cmake" --build "$build" --parallel 4
list=$(installed_files linux)  # whole first: a process substitution's failure would go unseen
mapfile -t files <<<"$list"
# all_there ROOT: true if every installed file is under ROOT.
all_there() {
  local file
  for file in "${files[@]}"; do [ -f "$1/$file" ] || return 1; done
}
# none_there ROOT: true if no installed file, nor the doc folder, is under ROOT.
none_there() {
  local file
  for file in "${files[@]}"; do [ ! -e "$1/$file" ] || return 1; done
  [ ! -e "$1/share/doc/gzpeek" ]
}
uninstall() {
  # The README's command, run in the folder the install was made from.
  (cd "$work" && run uninstall "$cmake" --build build --target uninstall)
}

run install "$cmake" --install "$build"
DESTDIR=$stage run install-staged "$cmake" --install "$build"
# shellcheck disable=SC2310 # all_there: a predicate, called as one
if ! all_there "$prefix" || ! all_there "$stage$prefix"; then
  fail "the two installs did not put every file in place"
fi
uninstall
# shellcheck disable=SC2310 # none_there: a predicate, called as one
if ! none_there "$stage$prefix"; then
  left=$(cd "$stage" && find . -path '*gzpeek*')
  fail "uninstalling after the staged install left some of it: $left"
fi
# shellcheck disable=SC2310 # all_there: a predicate, called as one
if ! all_there "$prefix"; then
  left=$(cd "$prefix" && find . -type f)
  fail "uninstalling after the staged install removed the real install: $left"
fi
if [ ! -d "$prefix/bin" ] || [ ! -d "$stage$prefix/bin" ]; then
  fail "uninstalling removed a bin folder, which is not gzpeek's own"
fi

run install-again "$cmake" --install "$build"
uninstall
# shellcheck disable=SC2310 # none_there: a predicate, called as one
if ! none_there "$prefix"; then
  left=$(cd "$prefix" && find . -path '*gzpeek*')
  fail "uninstalling left some of the real install: $left"
fi
echo "uninstall: each uninstall removed its install's ${#files[@]} files and doc folder, and nothing else"
