#!/usr/bin/env bash
# A port's programs must be built for the machine and byte order its preset claims: a
# toolchain that quietly builds for another target would otherwise pass every test.
# Reads the ELF or PE header of the program.
#
#   architecture_test.sh PROGRAM ARCHITECTURE BYTE_ORDER
set -eu -o pipefail

program=$1 expected_arch=$2 expected_order=$3
fail() {
  echo "architecture: $*" >&2
  exit 1
}
# The bytes at an offset of the file, as unsigned decimals.
bytes_at() {
  od -A n -t u1 -j "$1" -N "$2" "$program" | tr -s ' \n' ' '
}

read -r -a magic <<<"$(bytes_at 0 4)"
if [ "${magic[*]}" = "127 69 76 70" ]; then  # \x7fELF
  read -r order_byte <<<"$(bytes_at 5 1)"
  read -r -a machine_bytes <<<"$(bytes_at 18 2)"
  case "$order_byte" in
  1) order=little machine=$((machine_bytes[0] + 256 * machine_bytes[1])) ;;
  2) order=big machine=$((256 * machine_bytes[0] + machine_bytes[1])) ;;
  *) fail "$program: ELF data encoding $order_byte" ;;
  esac
  case "$machine" in
  3) arch=i386 ;;
  22) arch=s390x ;;
  40) arch=arm ;;
  62) arch=x86-64 ;;
  183) arch=aarch64 ;;
  *) arch="ELF machine $machine" ;;
  esac
elif [ "${magic[0]} ${magic[1]}" = "77 90" ]; then  # MZ, then the PE header at e_lfanew
  read -r -a lfanew <<<"$(bytes_at 60 4)"
  pe=$((lfanew[0] + 256 * lfanew[1] + 65536 * lfanew[2] + 16777216 * lfanew[3]))
  read -r -a machine_bytes <<<"$(bytes_at $((pe + 4)) 2)"
  order=little machine=$((machine_bytes[0] + 256 * machine_bytes[1]))
  case "$machine" in
  332) arch=i386 ;;      # IMAGE_FILE_MACHINE_I386
  34404) arch=x86-64 ;;  # IMAGE_FILE_MACHINE_AMD64
  *) arch="PE machine $machine" ;;
  esac
else
  fail "$program is neither ELF nor PE"
fi

[ "$arch" = "$expected_arch" ] || fail "$program is for $arch, not $expected_arch"
[ "$order" = "$expected_order" ] || fail "$program is $order-endian, not $expected_order-endian"
echo "architecture: $program is for $arch, $order-endian"
