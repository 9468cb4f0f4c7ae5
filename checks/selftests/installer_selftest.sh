#!/usr/bin/env bash
# The self-test of checks/installer_test.sh: the check is run on the MSI of a copy of
# gzpeek's own packaging, which it must pass, and on MSIs of that packaging changed in
# one way each, which it must fail, naming the fault.
#
#   installer_selftest.sh BUILD_DIR VERSION win32|win64 WINE PRISTINE_PREFIX MSI_SCRIPT
set -eu -o pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib/selftest.sh"
build=$1 version=$2 system=$3 wine=$4 pristine=$5 msi_script=$6
packaging=$(dirname "$msi_script")
# The MSI script reads its time stamp from the environment, not from a checkout.
SOURCE_DATE_EPOCH=$("$packaging/source-date-epoch.sh")
export SOURCE_DATE_EPOCH

# planted NAME FILE SED_SCRIPT: a copy of the MSI script's folder, $work/NAME, with
# FILE in it changed by SED_SCRIPT (unchanged where it is empty).
planted() {
  mkdir -p "$work/$1"
  cp "$msi_script" "$packaging/GzpeekRequireTools.cmake" "$packaging/gzpeek.wxs.in" "$work/$1/"
  [ -n "$3" ] || return 0
  sed -i "$3" "$work/$1/$2"
  cmp -s "$work/$1/$2" "$packaging/$2" && { echo "selftest: $1 is no change of $2"; exit 1; }
  return 0
}
check() {
  "$here/../installer_test.sh" "$build" "$version" "$system" "$wine" "$pristine" "$work/$1/$(basename "$msi_script")"
}

planted copy "$(basename "$msi_script")" ""
expect_pass "the packaging's own MSI" check copy
planted path-first "$(basename "$msi_script")" 's/\[~\];\[INSTALLDIR\]/[INSTALLDIR];[~]/'
expect_fail "an MSI that puts its folder first on PATH" "not the earlier one with the folder at its end" check path-first
planted other-folder gzpeek.wxs.in 's/<Directory Id="INSTALLDIR" Name="gzpeek">/<Directory Id="INSTALLDIR" Name="gzpeek2">/'
expect_fail "an MSI that installs into another folder" "is not installed in" check other-folder
# shellcheck disable=SC2016 # CMake's variables, written into the planted script
planted one-code "$(basename "$msi_script")" 's/NAME "${msi_contents}"/NAME "package ${VERSION} ${SYSTEM}"/'
expect_fail "an MSI whose package code follows from its version alone" "keeps the package code" check one-code
selftest_done installer
