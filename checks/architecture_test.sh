#!/usr/bin/env bash
# A port's programs must be built for the machine and byte order its preset claims: a
# toolchain that quietly builds for another target would otherwise pass every test.
# Reads the program's header with the toolchain's own tool: readelf for an ELF
# program, objdump for a PE one.
#
#   architecture_test.sh ELF READELF PROGRAM MACHINE BYTE_ORDER
#   architecture_test.sh PE OBJDUMP PROGRAM ARCHITECTURE BYTE_ORDER
#
# MACHINE is readelf's own word for it (AArch64); ARCHITECTURE, objdump's (i386:x86-64
# is x86-64).
set -eu -o pipefail

format=$1 tool=$2 program=$3 expected_arch=$4 expected_order=$5
fail() {
  echo "architecture: $*" >&2
  exit 1
}
# The value of a "Name: value" line of the tool's output.
field() {
  sed -n "s/^ *$1: *//p" <<<"$header" | head -n 1
}

case "$format" in
ELF)
  header=$("$tool" -h "$program") || fail "$tool -h cannot read $program"
  case "$(field Data)" in
  *"little endian") order=little ;;
  *"big endian") order=big ;;
  *) fail "$program: $tool -h names no byte order" ;;
  esac
  # The Machine line as readelf words it, as machines.txt holds it.
  arch=$(field Machine)
  [ -n "$arch" ] || fail "$program: $tool -h names no machine"
  ;;
PE)
  header=$("$tool" -f "$program") || fail "$tool -f cannot read $program"
  # Both machines that Windows runs gzpeek on are little-endian.
  order=little
  machine=$(sed -n 's/^architecture: *\([^,]*\),.*/\1/p' <<<"$header")
  case "$machine" in
  i386) arch=i386 ;;
  i386:x86-64) arch=x86-64 ;;
  *) arch="PE machine $machine" ;;
  esac
  ;;
*) fail "ELF or PE, not $format" ;;
esac

[ "$arch" = "$expected_arch" ] || fail "$program is for $arch, not $expected_arch"
[ "$order" = "$expected_order" ] || fail "$program is $order-endian, not $expected_order-endian"
echo "architecture: $program is for $arch, $order-endian"
