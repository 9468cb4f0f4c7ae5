# shellcheck shell=bash
# Sourced by the checks of a built Linux program: what file(1) says of a program for
# each Debian architecture.
#
#   file_machine ARCHITECTURE
#     Prints the words of file's description that name the machine (amd64: x86-64);
#     fails for an architecture it does not know.

file_machine() {
  case "$1" in
  amd64) echo "x86-64" ;;
  i386) echo "Intel 80386" ;;
  arm64) echo "ARM aarch64" ;;
  armhf) echo "ARM, EABI5" ;;
  *) return 1 ;;
  esac
}
