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

stand_in_build "$work/build" "$work/tree"

linux_tree() {
  rm -rf "$work/tree"
  local tree=$work/tree doc=$work/tree/share/doc/gzpeek
  stand_in_gzpeek "$tree/bin/gzpeek" lf
  mkdir -p "$tree/share/man/man1" "$doc"
  printf '.TH GZPEEK 1\n.SH NAME\ngzpeek \\- show the start of a gzip file\n' | gzip -n >"$tree/share/man/man1/gzpeek.1.gz"
  printf '# gzpeek\n\nSee [the copyright](copyright).\n' >"$doc/README.md"
  echo copyright >"$doc/copyright"
  echo changes | gzip -n >"$doc/changelog.gz"
}
windows_tree() {
  rm -rf "$work/tree"
  stand_in_gzpeek "$work/tree/gzpeek.exe" crlf
  for text in README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt; do printf 'text\r\n' >"$work/tree/$text"; done
}
install_check() {
  "$check" "$work/build" "$@"
}

linux_tree
expect_pass "a right Linux install" install_check
windows_tree
expect_pass "a right Windows install" install_check --crlf

linux_tree; rm "$work/tree/share/doc/gzpeek/changelog.gz"
expect_fail "a file left out" "install: installed" install_check
linux_tree; echo extra >"$work/tree/share/doc/gzpeek/extra"
expect_fail "a file too many" "install: installed" install_check
linux_tree; printf '.TH GZPEEK 1\n.BOGUS\n' | gzip -n >"$work/tree/share/man/man1/gzpeek.1.gz"
expect_fail "a manual page that groff warns of" "groff warns" install_check
linux_tree; printf '[the guide](CONTRIBUTING.md)\n' >"$work/tree/share/doc/gzpeek/README.md"
expect_fail "a README linking to what is not installed" "links to CONTRIBUTING.md" install_check
linux_tree; stand_in_gzpeek "$work/tree/bin/gzpeek" lf "printf 'Data:  \"'; data; close"
expect_fail "the installed gzpeek's label off by a space" "standard output differs" install_check
linux_tree; touch "$work/tree/.touch-manifest"
expect_fail "the user's install record changed" "changed" install_check
windows_tree; stand_in_gzpeek "$work/tree/gzpeek.exe" lf
expect_fail "LF where the Windows install's CR LF is due" "standard output differs" install_check --crlf
windows_tree; rm "$work/tree/THIRD-PARTY-NOTICES.txt"
expect_fail "a Windows install without its notices" "install: installed" install_check --crlf
selftest_done install
