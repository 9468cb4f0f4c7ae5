#!/usr/bin/env bash
# The self-test of checks/machines_test.sh: copies of machines.txt and README.md,
# right, then each with one row made wrong or one README row taken away or added.
#
#   machines_selftest.sh
# shellcheck disable=SC2016 # the README's backquotes, matched as they stand
set -eu -o pipefail
here=$(cd "$(dirname "$0")" && pwd)
check=$here/../machines_test.sh
. "$here/../lib/selftest.sh"

# planted NAME SED_SCRIPT FILE: $work/NAME/FILE, a copy of machines.txt or README.md
# changed by SED_SCRIPT.
planted() {
  mkdir "$work/$1"
  sed "$2" "$top/$3" >"$work/$1/$3"
  cmp -s "$work/$1/$3" "$top/$3" && { echo "selftest: $1 is no change of $3"; exit 1; }
  return 0
}
top=$(cd "$here/../.." && pwd)
readme=$top/README.md table=$top/machines.txt

expect_pass "the tree's own table and README" "$check" "$table" "$readme"
# The reader strips every field alike, so a row set in by a blank reads as it did.
planted indented 's/^ppc64el /  ppc64el /' machines.txt
expect_pass "a row set in by blanks" "$check" "$work/indented/machines.txt" "$readme"

planted short 's/^\(ppc64el .*\)| [^|]*$/\1/' machines.txt
expect_fail "a row without its title" "row ppc64el: has 9 fields, not 10" "$check" "$work/short/machines.txt" "$readme"
planted empty 's/^\(ppc64el *|[^|]*|\) *[a-z0-9]* *|/\1 |/' machines.txt
expect_fail "a row with an empty processor" "row ppc64el: field 3 is empty" "$check" "$work/empty/machines.txt" "$readme"
planted order 's/^\(s390x .*\)| big /\1| middle /' machines.txt
expect_fail "a row with no byte order" "row s390x: order is middle" "$check" "$work/order/machines.txt" "$readme"
planted zlib 's/^\(arm64 .*\)| installed /\1| built /' machines.txt
expect_fail "a row with no way to its zlib" "row arm64: zlib is built" "$check" "$work/zlib/machines.txt" "$readme"
planted twice '$ s/^\(ppc64el.*\)$/\1\n\1/' machines.txt
expect_fail "a row twice" "row ppc64el: arch ppc64el is in the table twice" "$check" "$work/twice/machines.txt" "$readme"
planted semicolon 's/^\(i386 .*\)(i686 and later)/\1(i686; later)/' machines.txt
expect_fail "a field that CMake would split" "row i386: field 10 holds a ;" "$check" "$work/semicolon/machines.txt" "$readme"

planted no-deb '/`gzpeek_<version>_ppc64el\.deb`/d' README.md
expect_fail "the README without a shipped .deb" "row ppc64el: README.md has no row" "$check" "$table" "$work/no-deb/README.md"
planted no-tarball '/`gzpeek-<version>-linux-aarch64\.tar\.gz`/d' README.md
expect_fail "the README without a shipped tarball" "row arm64: " "$check" "$table" "$work/no-tarball/README.md"
planted extra-deb 's/^\(| `gzpeek_<version>_\)i386\(\.deb` |.*\)$/&\n\1s390x\2/' README.md
expect_fail "the README offering a .deb nobody ships" "lists gzpeek_<version>_s390x.deb" "$check" "$table" "$work/extra-deb/README.md"
selftest_done machines
