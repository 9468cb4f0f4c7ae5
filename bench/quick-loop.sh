#!/usr/bin/env bash
# Benchmark, not a test: the contributor's quick loop, as CONTRIBUTING.md gives it.
# Clones the checkout's HEAD afresh RUNS times and times, in each clone,
# `cmake --workflow --preset dev` (configure, build and test from nothing), then a
# one-line change to gzip/gunzip.cpp followed by `cmake --build --preset dev &&
# ctest --preset dev`. Prints a Markdown table of the median, the fastest and the
# slowest run of each, against their targets (10 s and 2.5 s).
#
#   bench/quick-loop.sh [--update-figures] [RUNS]
#
# RUNS defaults to 5. --update-figures also writes the table, dated, to
# bench/quick-loop.md.
set -eu -o pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh
. bench/lib/figures.sh

runs=5 docs=
for arg in "$@"; do
  case "$arg" in
  --update-figures) docs=bench/quick-loop.md ;;
  [1-9]*) runs=$arg ;;
  *) echo "usage: bench/quick-loop.sh [--update-figures] [RUNS]" >&2; exit 2 ;;
  esac
done
require_purposes quick-loop-bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# seconds COMMAND...: runs COMMAND quietly and prints its wall time in seconds.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >>"$work/log" 2>&1 || { tail -n 30 "$work/log" >&2; echo "bench: $* failed" >&2; exit 1; }
  end=$(date +%s.%N)
  awk -v start="$start" -v end="$end" 'BEGIN { printf "%.3f\n", end - start }'
}
cold=() warm=()
for run in $(seq "$runs"); do
  clone="$work/clone-$run"
  git clone -q --no-hardlinks . "$clone"
  cold+=("$(cd "$clone" && seconds cmake --workflow --preset dev)")
  echo '// a one-line change' >>"$clone/gzip/gunzip.cpp"
  warm+=("$(cd "$clone" && seconds sh -c 'cmake --build --preset dev && ctest --preset dev')")
  rm -rf "$clone"
done
# stats TARGET SECONDS...: the median, fastest and slowest, and whether the median meets TARGET.
stats() {
  local target=$1
  shift
  printf '%s\n' "$@" | sort -g | awk -v target="$target" '
    { t[NR] = $1 }
    END {
      median = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
      printf "%.1f s | %.1f s | %.1f s | %s s | %s", median, t[1], t[NR], target, (median <= target) ? "met" : "MISSED"
    }'
}
cold_stats=$(stats 10 "${cold[@]}")
warm_stats=$(stats 2.5 "${warm[@]}")
table=$(
  echo "| step | median | fastest | slowest | target | median's verdict |"
  echo "| --- | ---: | ---: | ---: | ---: | --- |"
  echo "| \`cmake --workflow --preset dev\` in a fresh clone | $cold_stats |"
  echo "| one-line change to gzip/gunzip.cpp, then \`cmake --build --preset dev && ctest --preset dev\` | $warm_stats |"
)
echo "$table"
if [ -n "$docs" ]; then
  {
    figures_header "Quick-loop figures" bench/quick-loop.sh --update-figures "$runs"
    echo "$runs runs each."
    echo
    echo "$table"
  } >"$docs"
  echo "bench: wrote $docs"
fi
