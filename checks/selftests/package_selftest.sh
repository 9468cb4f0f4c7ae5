#!/usr/bin/env bash
# The self-test of checks/package_test.sh's zip: a stand-in build tree (a CMake project
# whose CPack packs what a folder holds) packed once as a right Windows zip, then once
# for each way a zip can be wrong. The .deb's form is tried in the release leg, on
# planted packages (checks/release_test.sh).
#
#   package_selftest.sh
set -eu -o pipefail
here=$(cd "$(dirname "$0")" && pwd)
check=$here/../package_test.sh
. "$here/../lib/selftest.sh"

stand_in_build "$work/build" "$work/tree"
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

zip_tree
expect_pass "a right zip" zip_check
zip_tree && rm "$work/tree/THIRD-PARTY-NOTICES.txt"
expect_fail "a zip without its notices" "the .zip holds" zip_check
zip_tree && : >"$work/tree/LICENSE.txt"
expect_fail "an empty licence" "LICENSE.txt is empty" zip_check
zip_tree && printf 'zlib\n' >"$work/tree/THIRD-PARTY-NOTICES.txt"
expect_fail "a text with LF line ends" "THIRD-PARTY-NOTICES.txt has a line that does not end in CR LF" zip_check
zip_tree && printf 'Run gzpeek in cmd.\r\nLook with Format-Hex; check with certutil.\r\n' >"$work/tree/README.txt"
expect_fail "a README without PowerShell" "README.txt says nothing of PowerShell" zip_check
zip_tree && printf 'cmd PowerShell Format-Hex certutil\r\ngzpeek | cat -v\r\n' >"$work/tree/README.txt"
expect_fail "a README with Unix commands" "README.txt shows commands that Windows lacks" zip_check
zip_tree && stand_in_gzpeek "$work/tree/gzpeek.exe" lf
expect_fail "a gzpeek.exe writing LF" "standard output differs" zip_check
selftest_done package
