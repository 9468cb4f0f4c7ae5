# shellcheck shell=bash
# Sourced by the benchmarks: builds the programs they measure, as a release ships them.
#
#   bench_purposes, bench_presets
#     The purposes (scripts/lib/packages.txt) whose packages the shipped programs and
#     the C yardsticks need, and the presets that build the programs: linux-static and
#     release-deb, and with them both Windows ones unless GZPEEK_SKIP_WINDOWS=1.
#
#   build_presets PRESET...
#     Configures and builds each preset, on every core.
#
#   unpack_deb_gzpeek DIR
#     Packs build/release-deb into a .deb as the release does (stripped) and unpacks it
#     under DIR; the .deb's gzpeek is then DIR/root/usr/bin/gzpeek.

bench_purposes=(bench-programs)
bench_presets=(linux-static release-deb)
if [ "${GZPEEK_SKIP_WINDOWS:-0}" != 1 ]; then
  bench_purposes+=(bench-windows)
  bench_presets+=(windows-release windows64-release)
fi

build_presets() {
  local preset
  for preset in "$@"; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" >/dev/null
  done
}

unpack_deb_gzpeek() {
  local dir=$1
  (cd build/release-deb && cpack -G DEB -B "$dir") >"$dir.log" 2>&1 ||
    { cat "$dir.log"; return 1; }
  dpkg-deb -x "$dir"/gzpeek_*.deb "$dir/root"
}
