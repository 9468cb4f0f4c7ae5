#!/usr/bin/env bash
# Benchmark, not a test: builds the programs a release ships (the .deb's gzpeek, and
# both gzpeek.exe, which run under Wine), the static build and two floor programs,
# then compares gzpeek with gzip, pigz, busybox and Python on generated inputs. Prints
# a Markdown table of instruction counts (callgrind) and wall times (hyperfine), checks
# the .deb's gzpeek against its targets, and draws the counts against the input's size
# in build/bench/benchmark.svg.
#
#   bench/bench.sh [--quick] [--update-figures]
#
# --quick leaves out the 100 MB row; --update-figures draws bench/bench.svg instead and
# writes the table, dated, to bench/bench.md.
# GZPEEK_SKIP_WINDOWS=1 leaves out the Windows programs.
set -eu -o pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh

quick=() svg=build/bench/benchmark.svg
for arg in "$@"; do
  case "$arg" in
  --quick) quick=(--quick) ;;
  --update-figures) svg=bench/bench.svg ;;
  *) echo "usage: bench/bench.sh [--quick] [--update-figures]" >&2; exit 2 ;;
  esac
done
. bench/lib/programs.sh
. bench/lib/figures.sh
require_purposes bench "${bench_purposes[@]}"
build_presets "${bench_presets[@]}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unpack_deb_gzpeek "$work/deb"
gcc -O2 -static -o "$work/floor" bench/floor.c
gcc -O2 -o "$work/floor-dynamic" bench/floor.c
gcc -O2 -static -o "$work/getc_loop" bench/getc_loop.c
# The .deb's limit: shared zlib, and the hardening flags that the .deb's build takes
# from dpkg-buildflags, as it has.
maint_options=$(sed -n 's/^GZPEEK_DEB_BUILD_MAINT_OPTIONS:STRING=//p' build/release-deb/CMakeCache.txt)
[ -n "$maint_options" ] || { echo "bench: no GZPEEK_DEB_BUILD_MAINT_OPTIONS in build/release-deb" >&2; exit 1; }
deb_flags() { DEB_BUILD_MAINT_OPTIONS=$maint_options dpkg-buildflags --get "$1"; }
cppflags=$(deb_flags CPPFLAGS)
cflags=$(deb_flags CFLAGS)
ldflags=$(deb_flags LDFLAGS)
read -ra same_job_flags <<<"$cppflags $cflags $ldflags"
gcc "${same_job_flags[@]}" -o "$work/same_job" bench/same_job.c -lz
wine=()
if [ "${GZPEEK_SKIP_WINDOWS:-0}" != 1 ]; then
  . bench/lib/wine.sh
  use_bench_wine_prefix
  trap 'wineserver -w; rm -rf "$work"' EXIT
  wine_program=$(command -v wine)
  wine+=(--wine "$wine_program" build/windows-release/bin/gzpeek.exe "gzpeek.exe (32-bit, Wine)"
    --wine "$wine_program" build/windows64-release/bin/gzpeek.exe "gzpeek.exe (64-bit, Wine)")
fi
mkdir -p "$work/run" "$(dirname "$svg")"
/usr/bin/python3 bench/bench.py "$work/deb/root/usr/bin/gzpeek" build/linux-static/bin/gzpeek \
  "$work/floor" "$work/floor-dynamic" "$work/getc_loop" "$work/same_job" "$work/run" \
  --svg "$svg" "${quick[@]}" "${wine[@]}" | tee "$work/figures"
echo "chart: $svg"
if [ "$svg" = bench/bench.svg ]; then
  # The figures, dated, beside the chart: what bench/README.md links to.
  {
    figures_header "Benchmark figures" bench/bench.sh "$@"
    echo "Instruction counts repeat from run to run; wall times on a shared machine vary by"
    echo "a few tenths of a millisecond."
    echo
    cat "$work/figures"
  } >bench/bench.md
  echo "figures: bench/bench.md"
fi
