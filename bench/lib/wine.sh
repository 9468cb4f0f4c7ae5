# shellcheck shell=bash
# Sourced by the benchmarks: runs the shipped gzpeek.exe, which have no test runner of
# their own, in a 64-bit Wine prefix of the benchmarks' own (build/bench/wine-prefix),
# which runs 32-bit and 64-bit programs alike, with Wine's diagnostics off.
#
#   use_bench_wine_prefix
#     Exports WINEPREFIX and the rest, and creates the prefix once.

use_bench_wine_prefix() {
  export WINEPREFIX=$PWD/build/bench/wine-prefix WINEARCH=win64 WINEDEBUG=-all
  export WINEDLLOVERRIDES='mscoree,mshtml='  # no Mono or Gecko installer prompts
  mkdir -p "$(dirname "$WINEPREFIX")"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    { wineboot --init && wineserver -w; } >/dev/null 2>&1
  fi
}
