#!/usr/bin/env bash
# Benchmark, not a test: the loader on large files. Builds the programs a release
# ships (the .deb's gzpeek, both gzpeek.exe, which run under Wine), the static build,
# a static C loop of fgetc and the limit, a static C program that reads the whole file
# with one read(), runs them all on the same incompressible inputs (256 MiB and
# 1000 MiB by default) and prints a Markdown table of wall times and peak memory, with
# the targets on the largest input checked. Draws the times in
# build/bench/large-input.svg.
#
#   bench/large-input.sh [--update-figures] [SIZE_MIB...]
#
# --update-figures draws bench/large-input.svg instead and writes the table, dated, to
# bench/large-input.md. GZPEEK_SKIP_WINDOWS=1 leaves out the Windows programs.
set -eu -o pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh

svg=build/bench/large-input.svg sizes=()
for arg in "$@"; do
  case "$arg" in
  --update-figures) svg=bench/large-input.svg ;;
  [0-9]*) sizes+=("$arg") ;;
  *) echo "usage: bench/large-input.sh [--update-figures] [SIZE_MIB...]" >&2; exit 2 ;;
  esac
done
[ ${#sizes[@]} -gt 0 ] || sizes=(256 1000)
. bench/lib/programs.sh
. bench/lib/figures.sh
require_purposes "${bench_purposes[@]}"
build_presets "${bench_presets[@]}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unpack_deb_gzpeek "$work/deb"
gcc -O2 -static -o "$work/getc_loop" bench/getc_loop.c
gcc -O2 -static -o "$work/one_read" bench/one_read.c
wine=()
if [ "${GZPEEK_SKIP_WINDOWS:-0}" != 1 ]; then
  . bench/lib/wine.sh
  use_bench_wine_prefix
  # Wait for the Wine server, so that nothing is left running.
  trap 'wineserver -w; rm -rf "$work"' EXIT
  wine=(--wine "$(command -v wine)" build/windows-release/bin/gzpeek.exe
    build/windows64-release/bin/gzpeek.exe)
fi
mkdir -p "$work/run" "$(dirname "$svg")"
/usr/bin/python3 bench/large_input.py "$work/run" "${sizes[@]}" \
  --deb "$work/deb/root/usr/bin/gzpeek" --static build/linux-static/bin/gzpeek \
  --fgetc "$work/getc_loop" --one-read "$work/one_read" "${wine[@]}" --svg "$svg" |
  tee "$work/figures"
echo "chart: $svg"
if [ "$svg" = bench/large-input.svg ]; then
  {
    figures_header "Large-input figures" bench/large-input.sh "$@"
    echo "Each input was in the page cache."
    echo
    cat "$work/figures"
  } >bench/large-input.md
  echo "figures: bench/large-input.md"
fi
