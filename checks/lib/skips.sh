# shellcheck shell=bash
# Sourced by the checks and the legs: what a run did not check, said and kept. Under
# the test command GZPEEK_SKIPS names the leg's record of skips, one "WHAT<TAB>WHY" a
# line, which the leg then holds to the skips it expects
# (scripts/lib/expected-skips.txt); elsewhere, as when a packager runs ctest, a skip
# is only said. WHAT and WHERE hold no spaces, so that the record splits on them.
#
#   skipped WHAT WHY
#     Says in one line that WHAT was not checked here, and why, and records it.
#   ctest_skips WHERE LOG
#     Records each test that the ctest output in LOG reports as skipped, as
#     WHERE:TEST (WHERE empty: TEST).
#   gtest_skips WHERE LOG
#     The same for the output of a GoogleTest program run by itself.
#   ctest_reruns WHERE LOG
#     Says, and records in the file that GZPEEK_RERUNS names where set, each test that
#     the ctest output in LOG shows failing before it passed on its rerun (a test
#     preset's repeat until-pass), as WHERE:TEST.

skipped() {
  echo "$1: skipped: $2"
  if [ -n "${GZPEEK_SKIPS:-}" ]; then printf '%s\t%s\n' "$1" "$2" >>"$GZPEEK_SKIPS"; fi
}

# record_skips WHERE WHY: records each test name read on standard input.
record_skips() {
  local where=$1 why=$2 test
  while IFS= read -r test; do
    [ -n "$test" ] || continue
    if [ -n "${GZPEEK_SKIPS:-}" ]; then printf '%s\t%s\n' "${where:+$where:}$test" "$why" >>"$GZPEEK_SKIPS"; fi
  done
}

# ctest ends with "The following tests did not run:" and a line "NUMBER - TEST
# (Skipped)" for each; a GoogleTest case's name may carry " # GetParam() = ...", or
# "#GetParam()=..." (CMake 3.18).
ctest_skips() {
  local tests
  tests=$(sed -nE 's/^[[:space:]]*[0-9]+ - (.*) \((Skipped|Disabled)\)$/\1/; T; s/ *# *GetParam\(\).*$//; p' "$2") ||
    return 1
  record_skips "$1" "ctest: skipped (its output says why)" <<<"$tests"
}

# "[  SKIPPED ] Suite.Test (N ms)" for each case, then again in the summary, which
# also has "[  SKIPPED ] N tests, listed below:".
gtest_skips() {
  local tests
  tests=$(awk '/^\[  SKIPPED \] / && $4 !~ /^[0-9]+$/ && !seen[$4]++ { print $4 }' "$2") || return 1
  record_skips "$1" "GoogleTest: skipped (its output says why)" <<<"$tests"
}

# A run that fails shows "N/M Test #K: NAME ....***Failed" (or ***Timeout, ***Exception
# ...); its rerun, which passed, then shows the same test again as Passed.
ctest_reruns() {
  local tests test
  tests=$(sed -nE '/\*\*\*(Skipped|Disabled)/d
    s/^[[:space:]]*([0-9]+\/[0-9]+ )?Test +#[0-9]+: (.*) \.+ *\*\*\*.*$/\2/; T; s/ *# *GetParam\(\).*$//; p' "$2") ||
    return 1
  while IFS= read -r test; do
    [ -n "$test" ] || continue
    echo "${1:+$1:}$test: passed only on its rerun"
    if [ -n "${GZPEEK_RERUNS:-}" ]; then printf '%s\n' "${1:+$1:}$test" >>"$GZPEEK_RERUNS"; fi
  done <<<"$tests"
}
