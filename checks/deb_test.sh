#!/usr/bin/env bash
# Tries a built .deb as Debian and its users would: the architecture it says and the
# machine its gzpeek is for, its unpacked gzpeek on the bundled example, lintian at
# --pedantic (no tag but one the package overrides with its reason), hardening-check,
# and apt resolving its Depends (a simulated install).
#
#   deb_test.sh DEB ARCHITECTURE DEBIAN_FLAGS|OWN_FLAGS [LAUNCHER...]
#
# DEBIAN_FLAGS: the build took dpkg-buildflags' hardening, which lintian and
# hardening-check hold it to; OWN_FLAGS: a packager chose the flags, theirs to harden.
# LAUNCHER runs a foreign architecture's gzpeek (qemu-user), which then loads that
# architecture's own libc and zlib, installed through multiarch. A part that this
# machine lacks the tools for is skipped, saying so (checks/lib/skips.sh).
set -eu -o pipefail

deb=$1 architecture=$2 flags=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../scripts/lib/machines.sh"
. "$here/lib/skips.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "deb: $(basename "$deb"): $*" >&2
  exit 1
}

said_architecture=$(dpkg-deb -f "$deb" Architecture)
[ "$said_architecture" = "$architecture" ] || fail "Architecture is $said_architecture, not $architecture"
dpkg-deb -x "$deb" "$work/root"
program=$work/root/usr/bin/gzpeek
# shellcheck disable=SC2310 # machine_fact: each of its steps has its own failure path
machine=$(machine_fact "$architecture" file) || fail "no machine known for $architecture"
described=$(file -b "$program")
# shellcheck disable=SC2310 # machine_described: a predicate, called as one
machine_described "$architecture" "$described" || fail "its gzpeek is $described, not for $machine"
# The example first: it takes a moment, where lintian takes seconds.
"$here/example_test.sh" "$program" "$@"

suppressed=()
case "$flags" in
DEBIAN_FLAGS) ;;
OWN_FLAGS)
  hardening_tags=hardening-no-bindnow,hardening-no-fortify-functions,hardening-no-relro,hardening-no-pie
  suppressed=(--suppress-tags "$hardening_tags")
  ;;
*) fail "DEBIAN_FLAGS or OWN_FLAGS, not $flags" ;;
esac
if command -v lintian >/dev/null; then
  tags=$(lintian --display-info --pedantic --fail-on error,warning,info,pedantic "${suppressed[@]}" \
    "$deb" 2>"$work/lintian.err") || fail "lintian: ${tags:-$(<"$work/lintian.err")}"
  [ -z "$tags" ] || fail "lintian: $tags"
  echo "deb: $(basename "$deb"): lintian --display-info --pedantic: no tags"
else
  skipped deb:lintian "lintian (package lintian) is not installed: the .deb is not linted"
fi
if [ "$flags" = OWN_FLAGS ]; then
  echo "deb: built with the packager's own flags: hardening is theirs, not checked"
elif command -v hardening-check >/dev/null; then
  # Debian 12's start-up objects carry no CET marks, so no program built there has
  # control-flow protection. Debian 13's hardening-check also asks for branch
  # protection, which it reads from the same marks, and finds it in neither the
  # release's .deb nor one built on Debian 13 with these flags.
  waived=(--nocfprotection)
  # Read whole: hardening-check --help ends with status 1.
  options=$(hardening-check --help 2>&1) || true
  if [[ $options == *--nobranchprotection* ]]; then
    waived+=(--nobranchprotection)
  fi
  hardening-check "${waived[@]}" "$program" >"$work/hardening" ||
    { cat "$work/hardening"; fail "hardening-check finds gzpeek unhardened"; }
  echo "deb: $(basename "$deb"): hardening-check ${waived[*]}: passed"
else
  skipped deb:hardening-check "hardening-check (package devscripts) is not installed: hardening not checked"
fi

# apt resolves the package's Depends where dpkg takes its architecture.
own=$(dpkg --print-architecture)
foreign=$(dpkg --print-foreign-architectures)
if [ "$architecture" = "$own" ] || grep -qx "$architecture" <<<"$foreign"; then
  path=$(realpath "$deb")
  apt-get install -s "$path" >"$work/apt" 2>&1 ||
    { cat "$work/apt"; fail "apt cannot install it"; }
  grep -qE "^Conf gzpeek(:$architecture)? " "$work/apt" ||
    { cat "$work/apt"; fail "apt's simulated install does not set it up"; }
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "deb: ${deb##*/}: apt-get install -s resolves $depends"
else
  skipped "deb:apt-$architecture" "dpkg does not take $architecture here (dpkg --add-architecture): apt's install not tried"
fi
