# shellcheck shell=bash
# Sourced by the self-tests of the checks (checks/selftests/): each runs its check
# against a stand-in that is right, then against stand-ins that are each wrong in one
# way the check exists to catch, and fails unless the check judged every one of them
# as it should.
#
#   expect_pass WHAT COMMAND...
#     Runs COMMAND (the check on a right stand-in); it must succeed.
#   expect_fail WHAT CAUGHT COMMAND...
#     Runs COMMAND (the check on a wrong stand-in); it must fail, and its output must
#     hold CAUGHT (a fixed string): the check names what it caught.
#   selftest_done NAME
#     Prints the summary line and exits 1 if any stand-in was misjudged.

selftest_cases=0 selftest_misjudged=0
selftest_log=$(mktemp)
# The caller's own trap may replace this one; selftest_done removes the log too.
trap 'rm -f "$selftest_log"' EXIT

selftest_misjudge() {
  selftest_misjudged=$((selftest_misjudged + 1))
  echo "selftest: $1"
  sed 's/^/  | /' "$selftest_log"
}

expect_pass() {
  local what=$1 status=0
  shift
  selftest_cases=$((selftest_cases + 1))
  "$@" >"$selftest_log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    selftest_misjudge "$what: the check failed (status $status) on a right stand-in"
  fi
}

expect_fail() {
  local what=$1 caught=$2 status=0
  shift 2
  selftest_cases=$((selftest_cases + 1))
  "$@" >"$selftest_log" 2>&1 || status=$?
  if [ "$status" -eq 0 ]; then
    selftest_misjudge "$what: the check passed a wrong stand-in"
  elif ! grep -qF -- "$caught" "$selftest_log"; then
    selftest_misjudge "$what: the check failed (status $status) without saying \"$caught\""
  fi
}

selftest_done() {
  rm -f "$selftest_log"
  if [ "$selftest_misjudged" -ne 0 ]; then
    echo "selftest $1: $selftest_misjudged of $selftest_cases stand-ins misjudged"
    exit 1
  fi
  echo "selftest $1: all $selftest_cases stand-ins judged as they should be"
}
