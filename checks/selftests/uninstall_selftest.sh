#!/usr/bin/env bash
# The self-test of checks/uninstall_test.sh: a stand-in source tree installs the files
# of a Linux install, and its uninstall target runs gzpeek's own uninstall script
# (packaging/GzpeekUninstall.cmake), then, in other trees, that script changed in one
# way each.
#
#   uninstall_selftest.sh CMAKE
# shellcheck disable=SC2016 # the ${...} are CMake's, edited as they stand
set -eu -o pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib/selftest.sh"
. "$here/../lib/install.sh"
cmake=$1 uninstall_script=$here/../../packaging/GzpeekUninstall.cmake

# stand_in NAME SED_SCRIPT: a source tree, $work/NAME, whose uninstall runs gzpeek's
# uninstall script changed by SED_SCRIPT.
stand_in() {
  local tree=$work/$1 file
  mkdir -p "$tree/files"
  # shellcheck disable=SC2311 # installed_files: one case: it only prints
  installed=$(installed_files linux)
  while read -r file; do
    mkdir -p "$tree/files/$(dirname "$file")"
    echo "$file" >"$tree/files/$file"
  done <<<"$installed"
  sed "$2" "$uninstall_script" >"$tree/uninstall.cmake"
  if [ -n "$2" ] && cmp -s "$uninstall_script" "$tree/uninstall.cmake"; then
    echo "selftest: $1 is no change of the uninstall script"
    exit 1
  fi
  cat >"$tree/CMakeLists.txt" <<'PROJECT'
cmake_minimum_required(VERSION 3.18)
project(gzpeek NONE)
include(GNUInstallDirs)
install(DIRECTORY files/ DESTINATION .)
install(CODE "file(WRITE \"${PROJECT_BINARY_DIR}/install_destdir.txt\" \"\$ENV{DESTDIR}\")")
add_custom_target(uninstall COMMAND "${CMAKE_COMMAND}" "-DBUILD_DIR=${PROJECT_BINARY_DIR}"
  "-DOWN_FOLDER=${CMAKE_INSTALL_FULL_DOCDIR}" -P "${PROJECT_SOURCE_DIR}/uninstall.cmake")
PROJECT
}
check() {
  "$here/../uninstall_test.sh" "$work/$1" "$cmake" c++
}

stand_in right ''
expect_pass "gzpeek's own uninstall" check right
stand_in nothing '/file(REMOVE "${file}")/d'
expect_fail "an uninstall that removes nothing" "left some of it" check nothing
stand_in no-destdir 's/^if(EXISTS "${BUILD_DIR}\/install_destdir.txt")$/if(FALSE)/'
expect_fail "an uninstall that ignores DESTDIR" "after the staged install left some of it" check no-destdir
stand_in both '/file(REMOVE "${file}")/a\    string(REPLACE "${destdir}" "" bare "${file}")\n    file(REMOVE "${bare}")'
expect_fail "an uninstall that removes the real install too" "removed the real install" check both
stand_in staged-only 's/^file(STRINGS "${manifest}" files)$/&\nif(NOT destdir)\n  set(files "")\nendif()/'
expect_fail "an uninstall of staged installs only" "left some of the real install" check staged-only
stand_in doc-folder '/file(REMOVE_RECURSE "${folder}")/d'
expect_fail "an uninstall that leaves the doc folder" "left some of it" check doc-folder
stand_in bin-folder 's|^set(folder "${destdir}${OWN_FOLDER}")$|&\nget_filename_component(prefix "${OWN_FOLDER}/../../.." ABSOLUTE)\nfile(REMOVE_RECURSE "${destdir}${prefix}/bin")|'
expect_fail "an uninstall that removes the bin folder" "removed a bin folder" check bin-folder
selftest_done uninstall
