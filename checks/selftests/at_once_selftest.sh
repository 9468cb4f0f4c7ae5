#!/usr/bin/env bash
# The self-test of at_once (checks/lib/at-once.sh), the runner of the release test's
# chains and the apt check's roots: stand-in scripts run chains through it as the
# release test does, each job wrapped in a function that starts the chain as a job of
# its own. Right chains must pass, in the order given; a chain whose middle step fails
# must fail the runner, named; a call from a || list, where bash would let that chain
# end well, must run nothing and fail; so must a call given no chain to run.
#
#   at_once_selftest.sh
set -eu -o pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib/selftest.sh"

# runner NAME CALL: $work/NAME, a script that defines the chains and then runs CALL.
runner() {
  cat >"$work/$1" <<RUNNER
set -eu -o pipefail
. "$here/../lib/at-once.sh"
right_chain() { true; echo "right chain reached its end"; }
other_chain() { true; echo "other chain reached its end"; }
broken_chain() { true; false; echo "broken chain reached its end"; }
wrapped() { "\$1" & wait "\$!"; }
$2
RUNNER
}
# in_order SCRIPT: runs it; its output must hold the chains' ends in the order given.
in_order() {
  local said
  said=$(bash "$1" 2>&1) || return 1
  local ends
  ends=$(grep 'reached its end' <<<"$said") || return 1
  [ "${ends//$'\n'/|}" = "right chain reached its end|other chain reached its end" ]
}

runner right 'at_once wrapped right_chain other_chain'
expect_pass "two right chains, their output in the order given" in_order "$work/right"
runner broken 'at_once wrapped right_chain broken_chain other_chain'
expect_fail "a chain whose middle step fails" "at_once: wrapped broken_chain failed (status 1)" bash "$work/broken"
runner from-or 'at_once wrapped right_chain broken_chain || exit 1'
expect_fail "a call from a || list" "at_once: set -e is off here" bash "$work/from-or"
runner from-if 'if at_once wrapped broken_chain; then echo ended well; fi; exit 1'
expect_fail "a call from an if" "at_once: set -e is off here" bash "$work/from-if"
runner nothing 'at_once wrapped'
expect_fail "a call given no chain" "at_once: no ITEM given to run wrapped on" bash "$work/nothing"
selftest_done at_once
