#!/usr/bin/env bash
# The self-test of checks/format_test.sh: a source laid out as .clang-format says
# passes; the same with one line laid out otherwise fails, and so does a call given no
# file, even with a wrong source on standard input; and a major version of clang-format
# other than the tree's skips rather than judging.
#
#   format_selftest.sh CLANG_FORMAT MAJOR_VERSIONS
set -eu -o pipefail
here=$(cd "$(dirname "$0")" && pwd)
check=$here/../format_test.sh
. "$here/../lib/selftest.sh"
clang_format=$1 majors=$2
version=
[[ $clang_format == *-NOTFOUND ]] || version=$("$clang_format" --version)
if [[ ! $version =~ version\ ([0-9]+)\. ]] || [[ ,$majors, != *,${BASH_REMATCH[1]},* ]]; then
  echo "format selftest: skipped: no clang-format $majors here"
  exit 77
fi
major=${BASH_REMATCH[1]}
cp "$here/../../.clang-format" "$work/"
printf 'int main() {\n  return 0;\n}\n' >"$work/right.cpp"
printf 'int main() {\n    return 0;\n}\n' >"$work/wrong.cpp"

expect_pass "a source as .clang-format lays it out" "$check" "$clang_format" "$majors" "$work/right.cpp"
expect_fail "a source laid out otherwise" "wrong.cpp" "$check" "$clang_format" "$majors" "$work/right.cpp" "$work/wrong.cpp"
given_nothing() {
  "$check" "$clang_format" "$majors" <"$work/right.cpp"
}
expect_fail "no file given" "no source given to check" given_nothing
# Where the tree is kept in other major versions, the same right source is not passed
# but skipped.
skipped=0
"$check" "$clang_format" "$((major - 1)),$((major + 1))" "$work/right.cpp" >/dev/null 2>&1 || skipped=$?
selftest_cases=$((selftest_cases + 1))
if [ "$skipped" -ne 77 ]; then
  selftest_misjudge "another major version: the check ended with status $skipped, not 77"
fi
selftest_done format
