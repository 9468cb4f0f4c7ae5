#!/usr/bin/env bash
# The self-test of checks/apt_test.sh, in the Debian 12 root alone: the release's
# repository passes it; it fails with the other key's repository the same as the
# release's (a repository of another key that apt takes), with a later release that is
# the same release (no upgrade arrives), and with a release's repository that is
# unsigned. Where the check cannot run (not root), it skips with it.
#
#   apt_selftest.sh REPOSITORY LATER OTHER [WARNED]
#
# WARNED, where given: the release's repository whose Release names its indices for
# another component than the README's source, signed by the release's key: apt warns
# of it, yet its update succeeds, so the check's silence alone must catch it.
set -eu -o pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib/selftest.sh"
repository=$1 later=$2 other=$3 warned=${4:-}
check=$here/../apt_test.sh

expect_pass_or_skip "the release's repository" "$check" "$repository" "$later" "$other" bookworm
expect_fail "a repository of another key that apt takes" "apt took the repository signed by another key" \
  "$check" "$repository" "$later" "$repository" bookworm
expect_fail "a later release that is the same" "the later release did not arrive" \
  "$check" "$repository" "$repository" "$other" bookworm
mkdir -p "$work/unsigned/apt"
cp -R "$repository"/. "$work/unsigned/apt/"
cp "$repository/../gzpeek-release-key.gpg" "$work/unsigned/"
rm "$work/unsigned"/apt/dists/*/InRelease "$work/unsigned"/apt/dists/*/Release.gpg
expect_fail "an unsigned repository" "apt-get update of the release's repository failed" \
  "$check" "$work/unsigned/apt" "$later" "$other" bookworm
if [ -n "$warned" ]; then
  expect_fail "a repository of which apt warns" "apt-get update of the release's repository is not silent" \
    "$check" "$warned" "$later" "$other" bookworm
fi
selftest_done apt
