#!/usr/bin/env bash
# The self-test of the legs' skip record (checks/lib/skips.sh) and its judge
# (leg_skips_judge, scripts/lib/legs.sh): the skips of a ctest run and of a GoogleTest
# program, read from output as each prints it, must be recorded by name, each once;
# a leg whose skips the table expects must pass, counting them; a skip that no line
# expects of that leg, or expects without a reason, must fail it, named. A line for
# the emulated machines expects the skip of each machine whose row names an emulator,
# a new row too, and of no other; the cases that passed only on their rerun are named
# in the leg's line.
#
#   skips_selftest.sh
set -eu -o pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib/selftest.sh"
cd "$here/../.."
. scripts/lib/legs.sh

# ctest's summary, as CMake 3.25 and 3.18 print a parameterised case; GoogleTest's own.
cat >"$work/ctest.log" <<'CTEST'
 65/70 Test #65: e2e.OutOfMemory.SaysSoOnStderrAndWritesNothingToStdout ...***Skipped   0.25 sec
100% tests passed, 0 tests failed out of 70

The following tests did not run:
	 65 - e2e.OutOfMemory.SaysSoOnStderrAndWritesNothingToStdout (Skipped)
	 84 - e2e.Outputs/UnwritableOutput.SaysSoOnStderrWithStatusOne/HungUpTerminal  # GetParam() = HungUpTerminal (Skipped)
	121 - e2e.Outputs/UnwritableOutput.SaysSoOnStderrWithStatusOne/Full#GetParam()=Full (Skipped)
CTEST
cat >"$work/gtest.log" <<'GTEST'
[ RUN      ] InputFile.SymbolicLinkIsFollowed
[  SKIPPED ] InputFile.SymbolicLinkIsFollowed (4 ms)
[  PASSED  ] 57 tests.
[  SKIPPED ] 1 test, listed below:
[  SKIPPED ] InputFile.SymbolicLinkIsFollowed
GTEST
cat >"$work/table" <<'TABLE'
# a comment, then a line for every leg, one for a leg pattern, and one without a reason
*  e2e.OutOfMemory.*  no bound on the address space here
lin*  tarball-*:InputFile.SymbolicLinkIsFollowed  no symbolic links there
linux  skipped-without-reason
linux-{emulated}  e2e.Emulated.*  under an emulator
release  tarball-linux-{emulated-tarball}:Emulated.*  under an emulator
TABLE
# Machines as machines.txt lays them out: one emulated row added (mips64el), one
# emulated without a tarball, one native.
cat >"$work/machines.txt" <<'MACHINES'
arm64    | aarch64-linux-gnu        | aarch64 | aarch64 | AArch64    | ARM aarch64 | little | qemu-aarch64  | installed | 64-bit ARM
mips64el | mips64el-linux-gnuabi64  | mips64  | -       | MIPS R3000 | MIPS        | little | qemu-mips64el | installed | 64-bit MIPS
i386     | i686-linux-gnu           | i686    | i686    | Intel 80386 | Intel 80386 | little | -            | installed | 32-bit x86
MACHINES
# shellcheck disable=SC2034 # read by machine_rows (scripts/lib/machines.sh)
machines_table=$work/machines.txt

# recorded WHAT...: the record holds exactly these names, in this order.
recorded() {
  local names
  names=$(cut -f1 "$GZPEEK_SKIPS")
  [ "$names" = "$(printf '%s\n' "$@")" ] || { echo "recorded: ${names//$'\n'/ }"; return 1; }
}
from_ctest() {
  GZPEEK_SKIPS=$work/ctest.record
  : >"$GZPEEK_SKIPS"
  ctest_skips "" "$work/ctest.log"
  recorded e2e.OutOfMemory.SaysSoOnStderrAndWritesNothingToStdout \
    e2e.Outputs/UnwritableOutput.SaysSoOnStderrWithStatusOne/HungUpTerminal \
    e2e.Outputs/UnwritableOutput.SaysSoOnStderrWithStatusOne/Full
}
from_gtest() {
  GZPEEK_SKIPS=$work/gtest.record
  : >"$GZPEEK_SKIPS"
  gtest_skips tarball-linux-x86_64 "$work/gtest.log"
  recorded tarball-linux-x86_64:InputFile.SymbolicLinkIsFollowed
}
expect_pass "ctest's skipped tests, both forms of a parameterised name" from_ctest
expect_pass "GoogleTest's skipped cases, each once" from_gtest

# judged LEG WHAT...: leg_skips_judge on a record of these skips, with the table.
judged() {
  local leg=$1
  shift
  : >"$work/record"
  [ $# -eq 0 ] || printf '%s\tsaid why\n' "$@" >"$work/record"
  GZPEEK_LEG_RESULT='' leg_skips_judge "$leg" "$work/record" "$work/table"
}
expect_pass "skips that the table expects of the leg" judged linux \
  e2e.OutOfMemory.FileThatFitsOnceIsShown tarball-linux-x86_64:InputFile.SymbolicLinkIsFollowed
expect_pass "a leg that skips nothing" judged native
expect_fail "a skip that no line expects" "leg linux skipped e2e.InputFile.SymbolicLinkIsFollowed, which table does not expect" \
  judged linux e2e.OutOfMemory.FileThatFitsOnceIsShown e2e.InputFile.SymbolicLinkIsFollowed
expect_fail "a skip expected of another leg" "leg windows skipped tarball-linux-x86_64:InputFile.SymbolicLinkIsFollowed" \
  judged windows tarball-linux-x86_64:InputFile.SymbolicLinkIsFollowed
expect_fail "a skip whose line gives no reason" "leg linux skipped skipped-without-reason" \
  judged linux skipped-without-reason
expect_pass "a skip of a machine that runs under an emulator" judged linux-mips64el e2e.Emulated.A
expect_pass "a skip of an emulated machine's tarball" judged release tarball-linux-aarch64:Emulated.A
expect_fail "the same skip on a machine that runs natively" "leg linux-i386 skipped e2e.Emulated.A" \
  judged linux-i386 e2e.Emulated.A
expect_fail "the same skip of a native machine's tarball" "leg release skipped tarball-linux-i686:Emulated.A" \
  judged release tarball-linux-i686:Emulated.A
# The count goes to the leg's line of the summary.
counted() {
  printf '%s\tsaid why\n' e2e.OutOfMemory.A e2e.OutOfMemory.B >"$work/record"
  echo "built" >"$work/result"
  GZPEEK_LEG_RESULT=$work/result leg_skips_judge linux "$work/record" "$work/table" >/dev/null
  [ "$(<"$work/result")" = "built; 2 skipped, as table expects" ] || { cat "$work/result"; return 1; }
}
expect_pass "the count in the leg's summary line" counted

# A case that failed and then passed on its rerun (a repeat until-pass), as ctest shows it.
cat >"$work/rerun.log" <<'CTEST'
    Start 1: e2e.DataLine.ThreeLetters
1/3 Test #1: e2e.DataLine.ThreeLetters ......................***Failed    0.01 sec
    Start 1: e2e.DataLine.ThreeLetters
2/3 Test #2: e2e.InputFile.Missing ..........................   Passed    0.01 sec
    Test #1: e2e.DataLine.ThreeLetters ......................   Passed    0.01 sec
3/3 Test #3: e2e.OutOfMemory.SaysSoOnStderrAndWritesNothingToStdout ...***Skipped   0.25 sec
100% tests passed, 0 tests failed out of 3
CTEST
rerun_named() {
  GZPEEK_RERUNS=$work/reruns
  : >"$GZPEEK_RERUNS"
  ctest_reruns "" "$work/rerun.log" >/dev/null
  : >"$work/record"
  echo "built" >"$work/result"
  GZPEEK_LEG_RESULT=$work/result leg_skips_judge windows "$work/record" "$work/table" >/dev/null
  unset GZPEEK_RERUNS
  [ "$(<"$work/result")" = "built; 0 skipped, as table expects; 1 passed only on their rerun: e2e.DataLine.ThreeLetters" ] ||
    { cat "$work/result"; return 1; }
}
expect_pass "a case that passed only on its rerun, named in the leg's summary line" rerun_named
selftest_done skips
