#!/usr/bin/env bash
# The self-test of the checks of gzpeek.exe (architecture_test.sh's PE form,
# windows_imports_test.sh, windows_image_test.sh): the built gzpeek.exe passes them;
# copies of it patched in one place each, and claims it does not meet, fail them.
#
#   windows_selftest.sh OBJDUMP WRESTOOL GZPEEK_EXE VERSION MANIFEST ARCHITECTURE
set -eu -o pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib/selftest.sh"
objdump=$1 wrestool=$2 exe=$3 version=$4 manifest=$5 architecture=$6

# The file offset of the PE optional header: e_lfanew, the PE signature and the COFF
# header before it.
optional=$(($(od -A n -t u4 -j 60 -N 4 "$exe") + 24))
# patched NAME OFFSET BYTE: a copy of gzpeek.exe with one byte (hex) written at OFFSET.
patched() {
  cp "$exe" "$work/$1.exe"
  printf '%b' "\\x$3" | dd of="$work/$1.exe" bs=1 seek="$2" conv=notrunc status=none
  cmp -s "$exe" "$work/$1.exe" && { echo "selftest: $1 is no change of gzpeek.exe"; exit 1; }
  return 0
}
image() {
  "$here/../windows_image_test.sh" "$objdump" "$wrestool" "$@"
}

other=x86-64
[ "$architecture" = x86-64 ] && other=i386
expect_pass "gzpeek.exe, for its machine" "$here/../architecture_test.sh" PE "$objdump" "$exe" "$architecture" little
expect_fail "gzpeek.exe claimed for the other machine" "is for $architecture, not $other" \
  "$here/../architecture_test.sh" PE "$objdump" "$exe" "$other" little
expect_fail "gzpeek.exe claimed big-endian" "is little-endian, not big-endian" \
  "$here/../architecture_test.sh" PE "$objdump" "$exe" "$architecture" big

expect_pass "gzpeek.exe's imports" "$here/../windows_imports_test.sh" "$objdump" "$exe"
cp "$exe" "$work/zlib-dll.exe"
perl -0777 -pi -e 's/KERNEL32\.dll/ZLIB1234.dll/gi' "$work/zlib-dll.exe"
cmp -s "$exe" "$work/zlib-dll.exe" && { echo "selftest: gzpeek.exe imports no KERNEL32.dll to rename"; exit 1; }
expect_fail "an import beyond Windows' own" "needs zlib1234.dll" "$here/../windows_imports_test.sh" "$objdump" "$work/zlib-dll.exe"

expect_pass "gzpeek.exe's image" image "$exe" "$version" "$manifest"
patched gui $((optional + 68)) 02  # Subsystem: Windows GUI
expect_fail "a GUI program" "not a console (CUI) program" image "$work/gui.exe" "$version" "$manifest"
# DllCharacteristics' low byte without DYNAMIC_BASE (0x40), keeping the rest of it.
characteristics=$(od -A n -t u1 -j $((optional + 70)) -N 1 "$exe")
patched fixed-base $((optional + 70)) "$(printf '%02x' $((characteristics & ~0x40)))"
expect_fail "a program without ASLR" "lacks DYNAMIC_BASE" image "$work/fixed-base.exe" "$version" "$manifest"
expect_fail "another version than the project's" "FILEVERSION is not 9.8.7" image "$exe" 9.8.7 "$manifest"
printf '<assembly/>\n' >"$work/manifest"
expect_fail "another manifest than the committed one" "its manifest is not" image "$exe" "$version" "$work/manifest"
selftest_done windows
