#!/usr/bin/env bash
# The self-test of checks/example_test.sh and of the data line it expects
# (checks/lib/data-line.sh), in both forms: stand-in programs, written here from the
# example's gzip file with gzip itself, print the right line, or a line wrong in one
# way, or a right line with a wrong status or a byte on standard error.
#
#   example_selftest.sh
set -eu -o pipefail
here=$(cd "$(dirname "$0")" && pwd)
check=$here/../example_test.sh
. "$here/../lib/selftest.sh"

stand_in() {
  stand_in_gzpeek "$work/$1" "$2" "$3"
}

for form in lf crlf; do
  flag=() newline='\n'
  [ "$form" = crlf ] && flag=(--crlf) newline='\r\n'
  stand_in "right-$form" "$form" 'label; data; close'
  stand_in "label-$form" "$form" "printf 'Data:  \"'; data; close"
  stand_in "no-close-$form" "$form" "label; data; printf '$newline'"
  stand_in "stderr-$form" "$form" 'label; data; close; printf x >&2'
  stand_in "status-$form" "$form" 'label; data; close; exit 3'
  stand_in "extra-byte-$form" "$form" 'label; data; close; printf x'
  stand_in "no-data-$form" "$form" 'label; close'

  expect_pass "$form: the right line" "$check" "${flag[@]}" "$work/right-$form"
  expect_fail "$form: the label off by a space" "standard output differs" "$check" "${flag[@]}" "$work/label-$form"
  expect_fail "$form: no closing quote" "standard output differs" "$check" "${flag[@]}" "$work/no-close-$form"
  expect_fail "$form: a byte on standard error" "standard error is not empty" "$check" "${flag[@]}" "$work/stderr-$form"
  expect_fail "$form: status 3" "status 3, not 0" "$check" "${flag[@]}" "$work/status-$form"
  expect_fail "$form: one byte too many" "standard output differs" "$check" "${flag[@]}" "$work/extra-byte-$form"
  expect_fail "$form: the data left out" "standard output differs" "$check" "${flag[@]}" "$work/no-data-$form"
done
expect_fail "LF where CR LF is due" "standard output differs" "$check" --crlf "$work/right-lf"
expect_fail "CR LF where LF is due" "standard output differs" "$check" "$work/right-crlf"
# The launcher runs the program: one that does not run it leaves no line at all.
expect_pass "through a launcher" "$check" "$work/right-lf" env
expect_fail "a launcher that runs nothing" "standard output differs" "$check" "$work/right-lf" true
selftest_done example
