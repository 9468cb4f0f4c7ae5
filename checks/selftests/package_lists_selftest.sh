#!/usr/bin/env bash
# The self-test of checks/package_lists_test.sh: a copy of the guides and the package
# lists, as they are, then with one package taken out of or added to each list that
# the guides name.
#
#   package_lists_selftest.sh
set -eu -o pipefail
here=$(cd "$(dirname "$0")" && pwd)
check=$here/../package_lists_test.sh
. "$here/../lib/selftest.sh"
top=$(cd "$here/../.." && pwd)

# planted NAME FILE SED_SCRIPT: $work/NAME, a copy of what the check reads, FILE in it
# changed by SED_SCRIPT (none: as it is).
planted() {
  mkdir -p "$work/$1/scripts"
  cp "$top/README.md" "$top/CONTRIBUTING.md" "$top/machines.txt" "$work/$1/"
  cp -R "$top/scripts/lib" "$work/$1/scripts/"
  [ -z "$3" ] && return 0
  sed -i "$3" "$work/$1/$2"
  cmp -s "$work/$1/$2" "$top/$2" && { echo "selftest: $1 is no change of $2"; exit 1; }
  return 0
}

planted right README.md ''
expect_pass "the tree's own guides" "$check" "$work/right"
planted no-zlib README.md '/^| Debian, Ubuntu |/s/ zlib1g-dev//'
expect_fail "README's build row without a package" "only in packages.txt: zlib1g-dev" "$check" "$work/no-zlib"
planted no-groff README.md '/^| Debian, Ubuntu |/s/ groff-base//'
expect_fail "README's tests row without a package" "only in packages.txt: groff-base" "$check" "$work/no-groff"
planted gcc README.md "s/Debian's package \`clang\`/Debian's package \`gcc\`/"
expect_fail "README's Clang package wrong" "only in README.md's words on Clang: gcc" "$check" "$work/gcc"
planted extra CONTRIBUTING.md '/^sudo apt install /s/$/ valgrind/'
expect_fail "CONTRIBUTING's apt line with a package too many" "only in CONTRIBUTING.md's apt line: valgrind" "$check" "$work/extra"
planted short README.md '/^sudo apt install /s/ clang-format//'
expect_fail "README's apt line with a package too few" "only in packages.txt: clang-format" "$check" "$work/short"
planted list scripts/lib/packages.txt 's/^build cmake make g++ zlib1g-dev$/build cmake make g++ zlib1g-dev pkgconf/'
expect_fail "the list with a package the guides lack" "only in packages.txt: pkgconf" "$check" "$work/list"
selftest_done package-lists
