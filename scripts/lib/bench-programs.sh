# shellcheck shell=bash
# Sourced by the benchmarks: builds the programs they measure, as a release ships them.
#
#   build_presets PRESET...
#     Configures and builds each preset, on every core.
#
#   unpack_deb_gzpeek DIR
#     Packs build/release-deb into a .deb as the release does (stripped) and unpacks it
#     under DIR; the .deb's gzpeek is then DIR/root/usr/bin/gzpeek.

build_presets() {
  local preset
  for preset in "$@"; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$(nproc)" >/dev/null
  done
}

unpack_deb_gzpeek() {
  local dir=$1
  (cd build/release-deb && cpack -G DEB -B "$dir") >"$dir.log" 2>&1 ||
    { cat "$dir.log"; return 1; }
  dpkg-deb -x "$dir"/gzpeek_*.deb "$dir/root"
}
