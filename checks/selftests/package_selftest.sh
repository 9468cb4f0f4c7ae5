#!/usr/bin/env bash
# The self-test of checks/package_test.sh: a stand-in build tree (a CMake project whose
# CPack packs what a folder holds) packed once as a right Windows zip, then once for
# each way a zip can be wrong; then packed as a right .deb (its gzpeek a program of
# this machine that runs a stand-in script), which the check and deb_test.sh must
# pass, lintian included where it is installed, and as a .deb wrong in one way each.
# deb_test.sh's own self-test is packages_selftest.sh.
#
#   package_selftest.sh ZIP|DEB
set -eu -o pipefail
here=$(cd "$(dirname "$0")" && pwd)
check=$here/../package_test.sh
. "$here/../lib/selftest.sh"

form=$1

# A right zip's folder: the four files, every text with CR LF, the README in Windows' words.
zip_tree() {
  rm -rf "$work/tree"
  stand_in_gzpeek "$work/tree/gzpeek.exe" crlf
  printf 'Run gzpeek in cmd or PowerShell.\r\nLook with Format-Hex; check with certutil.\r\n' >"$work/tree/README.txt"
  printf 'licence\r\n' >"$work/tree/LICENSE.txt"
  printf 'zlib\r\n' >"$work/tree/THIRD-PARTY-NOTICES.txt"
}
zip_check() {
  "$check" ZIP "$work/build" 1.0.0 win32
}

if [ "$form" = ZIP ]; then
  stand_in_build "$work/build" "$work/tree"
  zip_tree
  expect_pass "a right zip" zip_check
  zip_tree; rm "$work/tree/THIRD-PARTY-NOTICES.txt"
  expect_fail "a zip without its notices" "the .zip holds" zip_check
  zip_tree; : >"$work/tree/LICENSE.txt"
  expect_fail "an empty licence" "LICENSE.txt is empty" zip_check
  zip_tree; printf 'zlib\n' >"$work/tree/THIRD-PARTY-NOTICES.txt"
  expect_fail "a text with LF line ends" "THIRD-PARTY-NOTICES.txt has a line that does not end in CR LF" zip_check
  zip_tree; printf 'Run gzpeek in cmd.\r\nLook with Format-Hex; check with certutil.\r\n' >"$work/tree/README.txt"
  expect_fail "a README without PowerShell" "README.txt says nothing of PowerShell" zip_check
  zip_tree; printf 'cmd PowerShell Format-Hex certutil\r\ngzpeek | cat -v\r\n' >"$work/tree/README.txt"
  expect_fail "a README with Unix commands" "README.txt shows commands that Windows lacks" zip_check
  zip_tree; stand_in_gzpeek "$work/tree/gzpeek.exe" lf
  expect_fail "a gzpeek.exe writing LF" "standard output differs" zip_check
  selftest_done "package (zip)"
  exit 0
fi

if ! command -v dpkg-deb >/dev/null || ! command -v dpkg-shlibdeps >/dev/null; then
  echo "package selftest: skipped: no dpkg-dev here to build a .deb"
  exit 77
fi
native=$(dpkg --print-architecture)
other=i386
[ "$native" != i386 ] || other=amd64
# The right .deb's gzpeek: a program of this machine, as file(1), lintian and apt see
# it, that runs a stand-in gzpeek script.
stand_in_gzpeek "$work/stand-in" lf
printf '#include <unistd.h>\nint main(void) { execl("%s", "gzpeek", (char *)0); return 127; }\n' \
  "$work/stand-in" >"$work/launcher.c"
cc -O2 -s -o "$work/launcher" "$work/launcher.c"
strip --remove-section=.comment "$work/launcher"
# deb_tree: a right Linux install, as lintian takes it; each wrong stand-in changes one
# thing of it.
deb_tree() {
  rm -rf "$work/tree"
  local doc=$work/tree/share/doc/gzpeek
  mkdir -p "$work/tree/bin" "$work/tree/share/man/man1" "$doc"
  cp "$work/launcher" "$work/tree/bin/gzpeek"
  printf '.TH GZPEEK 1\n.SH NAME\ngzpeek \\- show the start of a gzip file\n' | gzip -9n >"$work/tree/share/man/man1/gzpeek.1.gz"
  echo readme >"$doc/README.md"
  printf 'Copyright 2024 The gzpeek developers\nGCC Runtime Library Exception\n' >"$doc/copyright"
  printf 'gzpeek (1.0.0) unstable; urgency=medium\n\n  * A stand-in.\n\n -- gzpeek <gzpeek@example.org>  Mon, 01 Jan 2024 00:00:00 +0000\n' |
    gzip -9n >"$doc/changelog.gz"
}
# deb_build NAME DEPENDS [ARCHITECTURE]: a stand-in build in $work/NAME whose CPack packs
# a .deb with those Depends, for this machine unless ARCHITECTURE.
deb_build() {
  mkdir -p "$work/$1/project"
  cat >"$work/$1/project/CMakeLists.txt" <<PROJECT
cmake_minimum_required(VERSION 3.18)
project(gzpeek VERSION 1.0.0 LANGUAGES NONE)
install(DIRECTORY "\${STAND_IN_TREE}/" DESTINATION . COMPONENT gzpeek USE_SOURCE_PERMISSIONS)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_CONTACT "gzpeek <gzpeek@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "show the start of a gzip file")
set(CPACK_PACKAGE_DESCRIPTION "A stand-in package, made by the self-test of the package check.\\nIts gzpeek is a small program of this machine that runs a script,\\nwhich prints the line for the input.txt.gz of the folder it runs in.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${3:-$native})
set(CPACK_DEBIAN_PACKAGE_DEPENDS "$2")
include(CPack)
PROJECT
  cmake -S "$work/$1/project" -B "$work/$1" "-DSTAND_IN_TREE=$work/tree" >"$work/$1.log" 2>&1 ||
    { cat "$work/$1.log"; exit 1; }
}
deb_check() {
  "$check" DEB "$work/$1" 1.0.0 "$2" "$native" OWN_FLAGS
}
deb_build static "libc6, zlib1g"
deb_build shared "libc6, zlib1g, libstdc++6"
deb_build no-zlib "libc6"
deb_build other "libc6, zlib1g" "$other"

deb_tree
expect_pass "a right .deb" deb_check static CXX_RUNTIME_STATIC
deb_tree; rm "$work/tree/share/doc/gzpeek/changelog.gz"
expect_fail "a .deb without its changelog" "the .deb holds" deb_check static CXX_RUNTIME_STATIC
deb_tree
expect_fail "a .deb whose Depends lacks zlib1g" "Depends lacks zlib1g" deb_check no-zlib CXX_RUNTIME_STATIC
expect_fail "a .deb of another architecture" "out/gzpeek_1.0.0_$native.deb" deb_check other CXX_RUNTIME_STATIC
expect_fail "a shared build whose Depends lacks libstdc++6" "Depends lacks libstdc++6" deb_check static SHARED
deb_tree; sed -i '/GCC Runtime Library Exception/d' "$work/tree/share/doc/gzpeek/copyright"
expect_fail "GCC's runtime built in, unnamed in copyright" "copyright does not name GCC's runtime" deb_check static CXX_RUNTIME_STATIC
deb_tree
expect_fail "a shared build whose copyright names GCC's runtime" "copyright names GCC's runtime" deb_check shared SHARED
deb_tree; printf '.TH GZPEEK 1\nmsiexec /i gzpeek.msi\n' | gzip -9n >"$work/tree/share/man/man1/gzpeek.1.gz"
expect_fail "a manual page that speaks of Windows installers" "speaks of Windows installers" deb_check static CXX_RUNTIME_STATIC
deb_tree; printf 'int main(void) { return 0; }\n' >"$work/silent.c" && cc -O2 -s -o "$work/tree/bin/gzpeek" "$work/silent.c" &&
  strip --remove-section=.comment "$work/tree/bin/gzpeek"
expect_fail "a .deb whose gzpeek prints nothing" "standard output differs" deb_check static CXX_RUNTIME_STATIC
selftest_done "package (.deb)"
