#!/usr/bin/env bash
# The self-test of checks/machines_test.sh: copies of machines.txt and README.md,
# right, then each with one row made wrong or one README row taken away or added; and
# copies of CMake's reader, cmake/GzpeekMachine.cmake, each reading the rows wrong in
# one way.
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
  mkdir -p "$work/$1/$(dirname "$3")"
  sed "$2" "$top/$3" >"$work/$1/$3"
  cmp -s "$work/$1/$3" "$top/$3" && { echo "selftest: $1 is no change of $3"; exit 1; }
  return 0
}
top=$(cd "$here/../.." && pwd)
readme=$top/README.md table=$top/machines.txt
. "$top/scripts/lib/machines.sh"
# The faults go into the last row, and into the README rows of the last machine
# shipped: any row may go, and the self-test with it.
row=$(machines --all | tail -n 1)
shipped=$(machines --shipped | tail -n 1)
tarball=$(machine_fact "$shipped" tarball)

expect_pass "the tree's own table and README" "$check" "$table" "$readme"
# The reader strips every field alike, so a row set in by a blank reads as it did.
planted indented "s/^$row /  $row /" machines.txt
expect_pass "a row set in by blanks" "$check" "$work/indented/machines.txt" "$readme"

planted short "s/^\($row .*\)| [^|]*\$/\1/" machines.txt
expect_fail "a row without its title" "row $row: has 9 fields, not 10" "$check" "$work/short/machines.txt" "$readme"
planted empty "s/^\($row *|[^|]*|\) *[a-z0-9_]* *|/\1 |/" machines.txt
expect_fail "a row with an empty processor" "row $row: field 3 is empty" "$check" "$work/empty/machines.txt" "$readme"
planted order "s/^\($row .*\)| \(little\|big\) /\1| middle /" machines.txt
expect_fail "a row with no byte order" "row $row: order is middle" "$check" "$work/order/machines.txt" "$readme"
planted zlib "s/^\($row .*\)| \(installed\|unpacked\) /\1| built /" machines.txt
expect_fail "a row with no way to its zlib" "row $row: zlib is built" "$check" "$work/zlib/machines.txt" "$readme"
planted twice "/^$row /p" machines.txt
expect_fail "a row twice" "row $row: arch $row is in the table twice" "$check" "$work/twice/machines.txt" "$readme"
planted semicolon "s/^\($row .*[^ ]\) *\$/\1 (one; two)/" machines.txt
expect_fail "a field that CMake would split" "row $row: field 10 holds a ;" "$check" "$work/semicolon/machines.txt" "$readme"

# CMake's view against the scripts': copies of its reader, beside the tree's scripts/
# (which it runs), reading the rows wrong.
reader() {
  "$check" "$table" "$readme" "$work/$1/cmake/GzpeekMachine.cmake"
}
mkdir -p "$work/copy/cmake"
cp "$top/cmake/GzpeekMachine.cmake" "$work/copy/cmake/"
planted dash '/if(value STREQUAL "-")/,/endif()/d' cmake/GzpeekMachine.cmake
planted swapped 's/foreach(field TRIPLET PROCESSOR TARBALL /foreach(field TRIPLET TARBALL PROCESSOR /' cmake/GzpeekMachine.cmake
for name in copy dash swapped; do ln -s "$top/scripts" "$work/$name/scripts"; done
expect_pass "CMake's reader, copied" reader copy
expect_fail "a reader that keeps a field of - as it stands" ": CMake reads " reader dash
expect_fail "a reader that swaps two fields" ": CMake reads " reader swapped

planted no-deb "/\`gzpeek_<version>_$shipped\\.deb\`/d" README.md
expect_fail "the README without a shipped .deb" "row $shipped: README.md has no row" "$check" "$table" "$work/no-deb/README.md"
planted no-tarball "/\`gzpeek-<version>-linux-$tarball\\.tar\\.gz\`/d" README.md
expect_fail "the README without a shipped tarball" "row $shipped: README.md has no row for gzpeek-<version>-linux-$tarball.tar.gz" "$check" "$table" "$work/no-tarball/README.md"
planted extra-deb "s/^\(| \`gzpeek_<version>_\)$shipped\(\\.deb\` |.*\)\$/&\n\1mips64el\2/" README.md
expect_fail "the README offering a .deb nobody ships" "lists gzpeek_<version>_mips64el.deb" "$check" "$table" "$work/extra-deb/README.md"
selftest_done machines
