#!/usr/bin/env bash
# Runs legs of the test command alone, exactly as scripts/test.sh runs them: installs
# what each needs (as root; as anyone else, prints the command and stops), then runs
# it here, in a fresh clone as well as in a worked-in one.
#
#   scripts/leg.sh LEG...
#   scripts/leg.sh --list     the legs, each with what it proves
#
# Builds and tests use every core unless CMAKE_BUILD_PARALLEL_LEVEL and
# CTEST_PARALLEL_LEVEL say otherwise (the test command gives each leg its share).
set -eu -o pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh
. scripts/lib/legs.sh

if [ $# -eq 0 ]; then
  echo "usage: scripts/leg.sh LEG... (scripts/leg.sh --list names them)" >&2
  exit 2
fi
if [ "$1" = --list ]; then
  for leg in "${legs[@]}"; do
    title=$(leg_title "$leg")
    printf '%-16s %s\n' "$leg" "$title"
  done
  exit 0
fi
for leg in "$@"; do
  # shellcheck disable=SC2310 # leg_title: one case: it prints, or fails
  leg_title "$leg" >/dev/null || { echo "gzpeek: no leg $leg; the legs are: ${legs[*]}" >&2; exit 2; }
done

export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
require_purposes "$@"
# Each leg's skips, judged once it has passed, and the cases that passed only on their
# rerun, said with them.
GZPEEK_SKIPS=$(mktemp)
GZPEEK_RERUNS=$(mktemp)
export GZPEEK_SKIPS GZPEEK_RERUNS
trap 'rm -f "$GZPEEK_SKIPS" "$GZPEEK_RERUNS"' EXIT
for leg in "$@"; do
  title=$(leg_title "$leg")
  echo "== $leg: $title"
  : >"$GZPEEK_SKIPS"
  : >"$GZPEEK_RERUNS"
  leg_run "$leg"
  leg_skips_judge "$leg" "$GZPEEK_SKIPS"
done
