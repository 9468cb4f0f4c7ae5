# shellcheck shell=bash
# Sourced by release.sh and the release test: the preset that builds each program a
# release ships, in whose build folder its link map lies.
#
#   deb_preset ARCHITECTURE
#     The preset of the .deb for a Debian architecture (amd64, arm64, armhf, i386).
#   windows_preset win32|win64
#     The preset of that Windows zip and MSI.
#   static_preset MACHINE, static_deb_architecture MACHINE
#     The preset of a Linux tarball's static program, and the Debian architecture of
#     the glibc it links (static_machines lists the machines).
#   emulator_of ARCHITECTURE
#     The qemu-user program that runs a Debian architecture's programs here, or
#     nothing where they run natively.

deb_preset() {
  if [ "$1" = amd64 ]; then echo release-deb; else echo "release-deb-$1"; fi
}

windows_preset() {
  if [ "$1" = win64 ]; then echo windows64-release; else echo windows-release; fi
}

# The Linux tarballs' machines (gzpeek-VERSION-linux-MACHINE.tar.gz), each with its
# static program's preset and the Debian architecture whose libc6-dev it links.
# shellcheck disable=SC2034 # read by the scripts that source this file
static_machines=(x86_64 aarch64 armhf i686)

static_preset() {
  echo "linux-static-$1"
}

static_deb_architecture() {
  case "$1" in
  x86_64) echo amd64 ;;
  aarch64) echo arm64 ;;
  armhf) echo armhf ;;
  i686) echo i386 ;;
  *) echo "no Debian architecture known for $1" >&2; return 1 ;;
  esac
}

emulator_of() {
  case "$1" in
  amd64 | i386) ;;
  arm64) echo qemu-aarch64 ;;
  armhf) echo qemu-arm ;;
  *) echo "no emulator known for $1" >&2; return 1 ;;
  esac
}
