#!/usr/bin/env bash
# The self-test of checks/install_test.sh: a stand-in build tree, a CMake project that
# installs whatever a folder holds, is installed once holding a right Linux or Windows
# install, then once for each way an install can be wrong.
#
#   install_selftest.sh
#
# Needs cmake, gzip and groff (the check renders the manual page); without groff it
# skips with status 77, as the check would.
set -eu -o pipefail
here=$(cd "$(dirname "$0")" && pwd)
check=$here/../install_test.sh
. "$here/../lib/selftest.sh"
command -v groff >/dev/null || { echo "install selftest: skipped: no groff to render a manual page"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work" "$selftest_log"' EXIT

# What the stand-in build installs is what $work/tree holds when it installs; with a
# file .touch-manifest there, the install also writes the user's install record.
mkdir -p "$work/project" "$work/tree"
cat >"$work/project/CMakeLists.txt" <<'PROJECT'
cmake_minimum_required(VERSION 3.18)
project(gzpeek_stand_in NONE)
install(DIRECTORY "${STAND_IN_TREE}/" DESTINATION . COMPONENT gzpeek USE_SOURCE_PERMISSIONS
  PATTERN .touch-manifest EXCLUDE)
install(CODE "if(EXISTS \"${STAND_IN_TREE}/.touch-manifest\")
  file(WRITE \"${CMAKE_BINARY_DIR}/install_manifest.txt\" \"\")
endif()" COMPONENT gzpeek)
PROJECT
cmake -S "$work/project" -B "$work/build" "-DSTAND_IN_TREE=$work/tree" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 1; }

# program PATH FORM LABEL: a stand-in gzpeek that prints the example's line with LABEL,
# each newline as FORM writes it.
program() {
  local newline='\n'
  [ "$2" = crlf ] && newline='\r\n'
  mkdir -p "$(dirname "$1")"
  cat >"$1" <<STANDIN
#!/bin/sh
{ printf '$3'; gzip -dc input.txt.gz; printf '"\\n'; } | awk '{ printf "%s$newline", \$0 }'
STANDIN
  chmod +x "$1"
}
linux_tree() {
  rm -rf "$work/tree"
  local tree=$work/tree doc=$work/tree/share/doc/gzpeek
  program "$tree/bin/gzpeek" lf 'Data: "'
  mkdir -p "$tree/share/man/man1" "$doc"
  printf '.TH GZPEEK 1\n.SH NAME\ngzpeek \\- show the start of a gzip file\n' | gzip -n >"$tree/share/man/man1/gzpeek.1.gz"
  printf '# gzpeek\n\nSee [the copyright](copyright).\n' >"$doc/README.md"
  echo copyright >"$doc/copyright"
  echo changes | gzip -n >"$doc/changelog.gz"
}
windows_tree() {
  rm -rf "$work/tree"
  program "$work/tree/gzpeek.exe" crlf 'Data: "'
  for text in README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt; do printf 'text\r\n' >"$work/tree/$text"; done
}
install_check() {
  "$check" "$work/build" "$@"
}

linux_tree
expect_pass "a right Linux install" install_check
windows_tree
expect_pass "a right Windows install" install_check --crlf

linux_tree && rm "$work/tree/share/doc/gzpeek/changelog.gz"
expect_fail "a file left out" "install: installed" install_check
linux_tree && echo extra >"$work/tree/share/doc/gzpeek/extra"
expect_fail "a file too many" "install: installed" install_check
linux_tree && printf '.TH GZPEEK 1\n.BOGUS\n' | gzip -n >"$work/tree/share/man/man1/gzpeek.1.gz"
expect_fail "a manual page that groff warns of" "groff warns" install_check
linux_tree && printf '[the guide](CONTRIBUTING.md)\n' >"$work/tree/share/doc/gzpeek/README.md"
expect_fail "a README linking to what is not installed" "links to CONTRIBUTING.md" install_check
linux_tree && program "$work/tree/bin/gzpeek" lf 'Data:  "'
expect_fail "the installed gzpeek's label off by a space" "standard output differs" install_check
linux_tree && touch "$work/tree/.touch-manifest"
expect_fail "the user's install record changed" "changed" install_check
windows_tree && program "$work/tree/gzpeek.exe" lf 'Data: "'
expect_fail "LF where the Windows install's CR LF is due" "standard output differs" install_check --crlf
windows_tree && rm "$work/tree/THIRD-PARTY-NOTICES.txt"
expect_fail "a Windows install without its notices" "install: installed" install_check --crlf
selftest_done install
