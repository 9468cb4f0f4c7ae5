#!/usr/bin/env bash
# gzpeek builds from its sources where GoogleTest is missing: with GoogleTest hidden
# from CMake (CMAKE_DISABLE_FIND_PACKAGE_GTest), configuring with the defaults succeeds,
# says in one line that the tests are not built and why, and defines no test; asking
# for the tests with -DGZPEEK_BUILD_TESTS=ON fails at configure, naming the package to
# install; -DGZPEEK_BUILD_TESTS=OFF succeeds without a word of the tests. In the default
# build, ctest --no-tests=error (the README's test step) fails.
#
#   configure_test.sh SOURCE_DIR CMAKE CTEST CXX_COMPILER
set -eu -o pipefail

source_dir=$1 cmake=$2 ctest=$3 compiler=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "configure: $*" >&2
  exit 1
}

# configure NAME [CMAKE_ARGUMENT...]: its status, its output in $work/NAME.log.
configure() {
  local name=$1
  shift
  local status=0
  "$cmake" -S "$source_dir" -B "$work/$name" -DCMAKE_CXX_COMPILER="$compiler" \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON "$@" >"$work/$name.log" 2>&1 || status=$?
  return "$status"
}
said_not_built() {
  grep -c 'gzpeek: the tests are not built: GoogleTest was not found' "$work/$1.log" || true
}

# The three at once, each in its own folder.
configure default &
default_pid=$!
configure on -DGZPEEK_BUILD_TESTS=ON &
on_pid=$!
configure off -DGZPEEK_BUILD_TESTS=OFF &
off_pid=$!
default_status=0 on_status=0 off_status=0
wait "$default_pid" || default_status=$?
wait "$on_pid" || on_status=$?
wait "$off_pid" || off_status=$?

[ "$default_status" -eq 0 ] || { cat "$work/default.log" >&2; fail "the default configure fails without GoogleTest"; }
# shellcheck disable=SC2311 # said_not_built: one command, no later step to skip
said=$(said_not_built default)
[ "$said" -eq 1 ] ||
  { cat "$work/default.log" >&2; fail "the default configure does not say once that the tests are not built"; }
# In the build folder: CMake 3.18's ctest has no --test-dir.
tests=$(cd "$work/default" && "$ctest" -N | sed -n 's/^Total Tests: //p')
[ "${tests:-0}" -eq 0 ] || fail "the default configure without GoogleTest defines $tests tests"
# The README's test step fails there, so that a script cannot take it for a pass.
if (cd "$work/default" && "$ctest" --no-tests=error) >"$work/ctest.log" 2>&1; then
  fail "ctest --no-tests=error passes in a build without tests"
fi

[ "$on_status" -ne 0 ] || fail "-DGZPEEK_BUILD_TESTS=ON without GoogleTest configures"
# CMake wraps its error messages: the words are read across the line breaks.
on_words=$(tr -s ' \n' '  ' <"$work/on.log")
grep -q 'GoogleTest was not found: install libgtest-dev' <<<"$on_words" ||
  { cat "$work/on.log" >&2; fail "-DGZPEEK_BUILD_TESTS=ON fails without naming the package to install"; }

[ "$off_status" -eq 0 ] || { cat "$work/off.log" >&2; fail "-DGZPEEK_BUILD_TESTS=OFF fails"; }
# shellcheck disable=SC2311 # said_not_built: one command, no later step to skip
said=$(said_not_built off)
[ "$said" -eq 0 ] || fail "-DGZPEEK_BUILD_TESTS=OFF still speaks of GoogleTest"
echo "configure: without GoogleTest, the default builds gzpeek alone and says so once; ON fails naming libgtest-dev; OFF is silent"
