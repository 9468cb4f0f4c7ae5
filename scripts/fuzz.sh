#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan, UBSan) against a zlib built from Debian's
# source with the same instrumentation (scripts/build-fuzz-zlib.sh), writes their seed
# corpora and runs each target for a bounded time; fails on any finding. Prints, per
# target, the coverage (cov), features (ft) and corpus size it reached.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET [WORKERS]]
#
# Defaults: 60 seconds, one worker (what scripts/test.sh runs). Both targets run at
# the same time. A longer campaign,
# for example:  scripts/fuzz.sh 1800 8
# Corpora grow in build/fuzz/corpus/, findings land in build/fuzz/artifacts/.
set -eu -o pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh

seconds=${1:-60}
workers=${2:-1}

require_purposes fuzz
scripts/build-fuzz-zlib.sh
cmake --preset fuzz
cmake --build --preset fuzz

out=$PWD/build/fuzz
# An uninstrumented system zlib would leave libFuzzer blind inside inflate.
# ldd's list is read whole before it is matched: under pipefail, grep -q could end
# ldd early by SIGPIPE and fail the pipe whichever way the match went.
for target in gunzip_string inflate_buffer; do
  libraries=$(ldd "$out/bin/gzpeek_fuzz_$target")
  if [[ $libraries == *libz.so* ]]; then
    echo "fuzzing: gzpeek_fuzz_$target links the system's libz" >&2
    exit 1
  fi
done
rm -rf "$out/seeds"
"$out/bin/gzpeek_make_fuzz_seeds" "$out/seeds/gunzip_string" "$out/seeds/inflate_buffer"
mkdir -p "$out/artifacts"

# The seeds alone first: quick, the same on every run, and enough for the oracle to
# judge every kind of outcome (complete, cut short, damaged, other wrappers).
for target in gunzip_string inflate_buffer; do
  log="$out/seeds-$target.log"
  (cd "$out" && "$out/bin/gzpeek_fuzz_$target" -runs=0 -artifact_prefix="$out/artifacts/$target-seed-" \
    "$out/seeds/$target") >"$log" 2>&1 || {
    tail -n 30 "$log"
    echo "fuzzing $target: a seed breaks a promise; see $log" >&2
    exit 1
  }
  seeds=$(find "$out/seeds/$target" -type f | wc -l)
  echo "$target: $seeds seeds, no findings"
done

# fuzz TARGET: runs one target for the time asked, its output in its own log.
fuzz() {
  local target=$1 parallel=()
  mkdir -p "$out/corpus/$target"
  if [ "$workers" -gt 1 ]; then
    parallel=(-fork="$workers")
  fi
  # libFuzzer drops crash files and worker logs in its working directory: keep them
  # in the build tree, never in the sources.
  cd "$out" && "$out/bin/gzpeek_fuzz_$target" "${parallel[@]}" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$out/artifacts/$target-" \
    "$out/corpus/$target" "$out/seeds/$target" >"$out/fuzz-$target.log" 2>&1
}

# Both targets at once, each on its own core(s): the time asked is each one's.
echo "== fuzzing gunzip_string and inflate_buffer for ${seconds}s each, $workers worker(s) each"
declare -A pid_of
for target in gunzip_string inflate_buffer; do
  fuzz "$target" &
  pid_of[$target]=$!
done
summary=()
failed=0
for target in gunzip_string inflate_buffer; do
  log="$out/fuzz-$target.log"
  status=0
  wait "${pid_of[$target]}" || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log"
    echo "fuzzing $target: finding (exit $status); see $log and $out/artifacts/" >&2
    failed=1
    continue
  fi
  grep -E '^(stat::|#[0-9]+.*DONE)|INFO: fuzzed for' "$log" || tail -n 8 "$log"
  # The last status line, in the form of a single run (#N DONE cov: ...) or of -fork
  # (#N: cov: ...).
  reached=$({ grep -E '^#[0-9]+:?[[:space:]].*cov: ' "$log" || true; } | tail -n 1 |
    sed -E 's/.*cov: ([0-9]+) ft: ([0-9]+) corp: ([0-9]+).*/cov \1, ft \2, corpus \3 inputs/')
  summary+=("$target: ${reached:-no status line in $log}")
done
[ "$failed" -eq 0 ] || exit 1
printf 'reached by %s:\n' "${seconds}s with $workers worker(s)"
printf '  %s\n' "${summary[@]}"
echo "fuzzing: no findings"
