# shellcheck shell=bash
# Sourced by release.sh and the release test: the preset that builds each program a
# release ships, in whose build folder its link map lies.
#
#   deb_preset ARCHITECTURE
#     The preset of the .deb for a Debian architecture (amd64, arm64, armhf, i386).
#   windows_preset win32|win64
#     The preset of that Windows zip and MSI.

deb_preset() {
  if [ "$1" = amd64 ]; then echo release-deb; else echo "release-deb-$1"; fi
}

windows_preset() {
  if [ "$1" = win64 ]; then echo windows64-release; else echo windows-release; fi
}
