#!/usr/bin/env bash
# The self-test of checks/architecture_test.sh, on an ELF program of this machine:
# readelf's own words for it, from its row of machines.txt, pass; another machine's,
# or the other byte order, fail.
#
#   architecture_selftest.sh
set -eu -o pipefail
here=$(cd "$(dirname "$0")" && pwd)
check=$here/../architecture_test.sh
. "$here/../lib/selftest.sh"
. "$here/../../scripts/lib/machines.sh"
own=$(dpkg --print-architecture)
program=$(command -v bash)
machine=$(machine_fact "$own" readelf)
order=$(machine_fact "$own" order)
other_order=big
[ "$order" = big ] && other_order=little
other=$(machines --all | grep -vx "$own" | head -n 1)
other_machine=$(machine_fact "$other" readelf)

expect_pass "this machine's own program" "$check" ELF readelf "$program" "$machine" "$order"
expect_fail "a program of another machine" "is for $machine, not $other_machine" \
  "$check" ELF readelf "$program" "$other_machine" "$order"
expect_fail "the other byte order" "is $order-endian, not $other_order-endian" \
  "$check" ELF readelf "$program" "$machine" "$other_order"
expect_fail "no program at all" "cannot read" "$check" ELF readelf "$here/no-such-program" "$machine" "$order"
selftest_done architecture
