#!/usr/bin/env bash
# The guides name the packages that the scripts install: README.md's Debian row (to
# build gzpeek, and for the tests too) and its Clang package, and the apt line of the
# quick loop in README.md and in CONTRIBUTING.md, each hold exactly the packages of
# their purpose in scripts/lib/packages.txt.
#
#   package_lists_test.sh SOURCE_DIR
set -eu -o pipefail

source_dir=$1
. "$source_dir/scripts/lib/deps.sh"
status=0

# same WHERE PURPOSE WORDS: WORDS (packages) are the purpose's, no more and no fewer.
same() {
  local where=$1 purpose=$2 words=$3 listed
  # shellcheck disable=SC2310 # packages_for: each of its steps has its own failure path
  listed=$(packages_for "$purpose") || exit 1
  local said expected
  said=$(tr ' ' '\n' <<<"$words" | sed '/^$/d' | LC_ALL=C sort)
  expected=$(LC_ALL=C sort <<<"$listed")
  if [ "$said" != "$expected" ]; then
    local only_said only_listed
    only_said=$(LC_ALL=C comm -23 <(echo "$said") <(echo "$expected"))
    only_listed=$(LC_ALL=C comm -13 <(echo "$said") <(echo "$expected"))
    echo "packages: $where names ${said//$'\n'/ } but $purpose in scripts/lib/packages.txt is ${expected//$'\n'/ }" >&2
    echo "  only in $where: ${only_said//$'\n'/ }" >&2
    echo "  only in packages.txt: ${only_listed//$'\n'/ }" >&2
    status=1
  else
    echo "packages: $where names the $purpose packages: ${said//$'\n'/ }"
  fi
}

# | Debian, Ubuntu | `... apt install PACKAGES` | `PACKAGES` |
row=$(grep -E '^\| Debian, Ubuntu \|' "$source_dir/README.md") ||
  { echo "packages: README.md has no Debian, Ubuntu row" >&2; exit 1; }
tick=$(printf '\140')  # a backquote, Markdown's code span
build=$(cut -d "$tick" -f 2 <<<"$row" | sed -E 's/^.*apt(-get)? install //')
tests=$(cut -d "$tick" -f 4 <<<"$row")
same "README.md's Debian row (to build gzpeek)" build "$build"
same "README.md's Debian row (for the tests too)" build-tests "$tests"

# Clang, as the README's build commands name it.
clang=$(grep -o "Debian's package \`[^\`]*\`" "$source_dir/README.md" | cut -d "$tick" -f 2) ||
  { echo "packages: README.md names no Debian package for Clang" >&2; exit 1; }
same "README.md's words on Clang" build-clang "$clang"

# The one apt line of the quick loop in each guide (README's install commands are
# indented: they install gzpeek).
for guide in README.md CONTRIBUTING.md; do
  line=$(grep -E '^(sudo )?apt(-get)? install ' "$source_dir/$guide") ||
    { echo "packages: $guide has no apt install line" >&2; exit 1; }
  [[ $line != *$'\n'* ]] || { echo "packages: $guide has several apt lines: $line" >&2; exit 1; }
  same "$guide's apt line" quick-loop "${line##*install }"
done
exit "$status"
