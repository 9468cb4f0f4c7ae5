#!/usr/bin/env bash
# The test command: installs what is missing (as root), then runs every leg once
# (scripts/lib/legs.sh; CONTRIBUTING.md says what each proves), several side by side
# where the cores allow, each through scripts/leg.sh with its output in
# build/legs/LEG.log, and ends with one line per leg with its time.
#
# GZPEEK_SKIP_LINUX_PORTS=1 leaves out the legs of the other machines of
# machines.txt (linux-ARCH), and
# GZPEEK_SKIP_WINDOWS=1 the Windows legs (each with its packages); the last lines then
# say which did not run.
set -eu -o pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh
. scripts/lib/legs.sh

cores=$(nproc)
skip_ports=${GZPEEK_SKIP_LINUX_PORTS:-0}
skip_windows=${GZPEEK_SKIP_WINDOWS:-0}

chosen=() not_run=()
for leg in "${legs[@]}"; do
  case "$leg" in
  linux-*) [ "$skip_ports" = 1 ] && continue ;;
  windows*) [ "$skip_windows" = 1 ] && continue ;;
  esac
  chosen+=("$leg")
done
[ "$skip_ports" = 1 ] && not_run+=("${port_legs[*]} (GZPEEK_SKIP_LINUX_PORTS=1)")
[ "$skip_windows" = 1 ] && not_run+=("Windows suites (GZPEEK_SKIP_WINDOWS=1)")
# machines.txt's emulator column says how each machine's programs run on amd64, and
# the Windows legs run x86 programs under Wine: elsewhere, say so before installing.
own_machine=$(dpkg --print-architecture)
if [ "$own_machine" != amd64 ]; then
  echo "gzpeek: this machine is $own_machine, and the test command needs amd64 (x86-64): machines.txt says how each machine's programs run on amd64 and the Windows legs run x86 programs under Wine, so here those legs may fail (GZPEEK_SKIP_LINUX_PORTS=1 and GZPEEK_SKIP_WINDOWS=1 leave them out)" >&2
fi
# Every package up front, in one go: the legs then install nothing beside each other.
# So too the zlib of a machine that unpacks it, whose download adds an architecture to
# dpkg and renews apt's lists: beside a leg that asks apt, that leg would fail.
# The release leg's root (packaging/release-root.sh), where none is made for the
# archive's state yet, in the background meanwhile: its packages come into a folder of
# its own, beside this machine's. The leg waits for it where it is not done yet.
root_maker='' root_made=''
if [[ " ${chosen[*]} " == *" release "* ]] && [ "$EUID" -eq 0 ]; then
  require_packages mmdebstrap bubblewrap debian-archive-keyring
  mkdir -p build
  packaging/release-root.sh >build/release-root.log 2>&1 &
  root_maker=$!
fi
require_purposes "${chosen[@]}"
for leg in "${chosen[@]}"; do
  case "$leg" in
  linux-*)
    machine=$(leg_machine "$leg")
    zlib=$(machine_fact "$machine" zlib)
    if [ "$zlib" = unpacked ]; then scripts/unpack-zlib.sh "$machine"; fi
    ;;
  esac
done

# Legs side by side, a third as many as there are cores (two at least); each builds
# and tests with twice its share of the cores, since no leg keeps its share busy.
slots=$(((cores + 2) / 3))
[ "$slots" -ge 2 ] || slots=2
share=$(((2 * cores + slots - 1) / slots))
export CMAKE_BUILD_PARALLEL_LEVEL=$share CTEST_PARALLEL_LEVEL=$share

# A checkout may lie anywhere: a path that a script put into a pattern or a shell
# string unescaped breaks there, or makes a check pass without checking. So static
# analysis, the native suites and the release's checks run from a copy under such a
# folder, and only there.
awkward_name="gz peek [1]+x'q"
awkward="$PWD/build/awkward/$awkward_name"
rm -rf "$PWD/build/awkward"
mkdir -p "$awkward"
scripts/lib/source-files.sh | xargs -0 cp --parents -t "$awkward"
# Stamped as this checkout is, as a source tarball is: the copy is no git checkout.
packaging/source-date-epoch.sh >"$awkward/SOURCE_DATE_EPOCH"
where_of() {
  case "$1" in
  lint | native | large-memory | release) echo "$awkward" ;;
  *) echo "$PWD" ;;
  esac
}
logs=$PWD/build/legs
rm -rf "$logs"
mkdir -p "$logs"

declare -A leg_of took_of started_at result_of
running=0 passed=0 failed=0
start_leg() {
  local leg=$1 title where
  started_at[$leg]=$SECONDS
  title=$(leg_title "$leg")
  where=$(where_of "$leg")
  echo "== started $leg: $title"
  (cd "$where" && GZPEEK_LEG_RESULT=$logs/$leg.result exec scripts/leg.sh "$leg") \
    >"$logs/$leg.log" 2>&1 &
  leg_of[$!]=$leg
  running=$((running + 1))
}
# Waits for the next leg to end; keeps its time and result, and shows a failure's log tail.
wait_for_a_leg() {
  local pid status=0
  wait -n -p pid || status=$?
  # The release root's making is no leg: its end is kept, and a leg waited for.
  if [ -n "$root_maker" ] && [ "$pid" = "$root_maker" ]; then
    root_made=$status
    status=0
    wait -n -p pid || status=$?
  fi
  local leg=${leg_of[$pid]}
  running=$((running - 1))
  took_of[$leg]=$((SECONDS - started_at[$leg]))
  if [ "$status" -eq 0 ]; then
    passed=$((passed + 1))
    result_of[$leg]=passed
    if [ -s "$logs/$leg.result" ]; then result_of[$leg]="passed: $(head -n 1 "$logs/$leg.result")"; fi
    echo "== $leg passed in ${took_of[$leg]} s"
  else
    failed=$((failed + 1))
    result_of[$leg]="FAILED (exit $status)"
    tail -n 80 "$logs/$leg.log"
    echo "== $leg FAILED (exit $status) in ${took_of[$leg]} s; its whole output: $logs/$leg.log"
  fi
}
# After a failure no leg starts; those running are waited for, so nothing is left behind.
for leg in "${chosen[@]}"; do
  # shellcheck disable=SC2310 # leg_alone: a predicate, called as one
  if leg_alone "$leg"; then
    while [ "$running" -gt 0 ]; do wait_for_a_leg; done
  else
    while [ "$running" -ge "$slots" ]; do wait_for_a_leg; done
  fi
  [ "$failed" -eq 0 ] || break
  start_leg "$leg"
  # shellcheck disable=SC2310 # leg_alone: a predicate, called as one
  if leg_alone "$leg"; then wait_for_a_leg; fi
done
while [ "$running" -gt 0 ]; do wait_for_a_leg; done
# Its failure was the release leg's too, which made the root itself, or said why not.
if [ -n "$root_maker" ] && [ -z "$root_made" ]; then
  root_made=0
  wait "$root_maker" || root_made=$?
fi
if [ -n "$root_maker" ] && [ "$root_made" -ne 0 ]; then
  echo "== the release root was not made beside the installs (build/release-root.log); the release leg tried again"
fi

echo
for leg in "${chosen[@]}"; do
  if [ -n "${took_of[$leg]:-}" ]; then
    title=$(leg_title "$leg")
    printf '%3dm%02ds  %s, %s: %s\n' $((took_of[$leg] / 60)) $((took_of[$leg] % 60)) "$leg" \
      "$title" "${result_of[$leg]}"
  else
    printf '  NOT RUN  %s: an earlier leg failed\n' "$leg"
  fi
done
for line in ${not_run[@]+"${not_run[@]}"}; do
  printf '  NOT RUN  %s\n' "$line"
done
total="$((SECONDS / 60))m$(printf "%02d" $((SECONDS % 60)))s"
echo "$slots legs at a time on $cores cores, each building and testing $share wide"
echo "legs: $passed passed, $failed failed"
if [ "$failed" -ne 0 ]; then
  echo "a leg failed; the test command took $total" >&2
  exit 1
fi
echo "every leg passed; the test command took $total"
