# shellcheck shell=bash
# Sourced by release.sh and the release checks: where each program a release ships is
# built, and how. The Linux machines are those of machines.txt that it ships.
#
#   deb_build ARCHITECTURE, static_build ARCHITECTURE
#     The build folder of a Debian architecture's .deb (preset release-deb) and of its
#     Linux tarball's static program (preset linux-static), each configured with
#     -DGZPEEK_MACHINE=ARCHITECTURE; the link map lies there.
#   configure_for_machine PRESET ARCHITECTURE DIR
#     Configures PRESET afresh for that machine in DIR.
#   windows_preset win32|win64
#     The preset of that Windows zip and MSI, which builds in build/PRESET.
. "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib/machines.sh"

deb_build() {
  echo "build/release-deb-$1"
}

static_build() {
  local tarball
  # shellcheck disable=SC2310 # machine_fact: each of its steps has its own failure path
  tarball=$(machine_fact "$1" tarball) || return 1
  echo "build/linux-static-$tarball"
}

configure_for_machine() {
  cmake --fresh --preset "$1" "-DGZPEEK_MACHINE=$2" -B "$3"
}

windows_preset() {
  if [ "$1" = win64 ]; then echo windows64-release; else echo windows-release; fi
}
