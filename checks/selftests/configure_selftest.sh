#!/usr/bin/env bash
# The self-test of checks/configure_test.sh: stand-in source trees, CMake projects that
# answer for the tests as gzpeek's does where GoogleTest is missing, then each in one
# way otherwise.
#
#   configure_selftest.sh CMAKE CTEST
set -eu -o pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib/selftest.sh"
cmake=$1 ctest=$2

# stand_in NAME SED_SCRIPT: a source tree, $work/NAME, the right one changed by SED_SCRIPT.
stand_in() {
  mkdir "$work/$1"
  sed "$2" >"$work/$1/CMakeLists.txt" <<'PROJECT'
cmake_minimum_required(VERSION 3.18)
project(gzpeek NONE)
set(GZPEEK_BUILD_TESTS AUTO CACHE STRING "ON, OFF or AUTO")
enable_testing()
if(GZPEEK_BUILD_TESTS STREQUAL "ON")
  message(FATAL_ERROR "GZPEEK_BUILD_TESTS is ON, but GoogleTest was not found: install libgtest-dev")
elseif(GZPEEK_BUILD_TESTS STREQUAL "AUTO")
  message(STATUS "gzpeek: the tests are not built: GoogleTest was not found")
endif()
PROJECT
  if [ -n "$2" ] && cmp -s "$work/right/CMakeLists.txt" "$work/$1/CMakeLists.txt"; then
    echo "selftest: $1 is no change of the right tree"
    exit 1
  fi
}
check() {
  "$here/../configure_test.sh" "$work/$1" "$cmake" "$ctest" c++
}

stand_in right ''
expect_pass "a tree that answers as gzpeek's" check right
stand_in defines-a-test 's/^endif()$/endif()\nadd_test(NAME t COMMAND true)/'
expect_fail "a default that defines a test" "defines 1 tests" check defines-a-test
stand_in silent '/gzpeek: the tests are not built/d'
expect_fail "a default that says nothing" "does not say once" check silent
stand_in on-configures '/FATAL_ERROR/d'
expect_fail "ON that configures without GoogleTest" "-DGZPEEK_BUILD_TESTS=ON without GoogleTest configures" check on-configures
stand_in on-unnamed 's/: install libgtest-dev//'
expect_fail "ON that fails without naming the package" "fails without naming the package" check on-unnamed
stand_in off-speaks 's/STREQUAL "AUTO")/MATCHES "AUTO|OFF")/'
expect_fail "OFF that speaks of GoogleTest" "OFF still speaks of GoogleTest" check off-speaks
selftest_done configure
