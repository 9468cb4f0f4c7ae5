#!/usr/bin/env bash
# gzpeek.exe as Windows expects a current console program: the console subsystem,
# ASLR and DEP (and high-entropy ASLR on 64-bit, large-address-awareness on 32-bit),
# the stack protector's check (read from the symbols of the unstripped build), a
# version resource whose numbers are the project's version, and the committed
# application manifest.
#
#   windows_image_test.sh OBJDUMP WRESTOOL GZPEEK_EXE VERSION MANIFEST
set -eu -o pipefail

objdump=$1 wrestool=$2 exe=$3 version=$4 manifest=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "image: $exe: $*" >&2
  exit 1
}

headers=$("$objdump" -p "$exe")
grep -q 'Subsystem[[:space:]]*00000003' <<<"$headers" || fail "not a console (CUI) program"
for flag in DYNAMIC_BASE NX_COMPAT; do
  grep -qw "$flag" <<<"$headers" || fail "lacks $flag"
done
if grep -q '^Magic[[:space:]]*020b' <<<"$headers"; then  # PE32+: 64-bit
  grep -qw HIGH_ENTROPY_VA <<<"$headers" || fail "lacks HIGH_ENTROPY_VA"
else
  grep -qi 'large address aware' <<<"$headers" || fail "is not large-address-aware"
fi

# -fstack-protector-strong: its failure handler, from libssp (one more leading
# underscore on 32-bit Windows).
symbols=$("$objdump" -t "$exe")
grep -qE ' _?__stack_chk_fail$' <<<"$symbols" || fail "has no stack protector (__stack_chk_fail)"

# VERSIONINFO: VS_FIXEDFILEINFO's file and product versions, then the strings.
"$wrestool" -x --raw -t 16 "$exe" >"$work/version" 2>/dev/null || fail "cannot read its resources"
[ -s "$work/version" ] || fail "has no version resource"
dwords=$(od -A n -t u4 -v "$work/version" | tr -s ' \n' ' ')
read -r -a words <<<"$dwords"
fixed=-1
for index in "${!words[@]}"; do
  if [ "${words[index]}" -eq 4277077181 ]; then  # 0xFEEF04BD, VS_FIXEDFILEINFO's signature
    fixed=$index
    break
  fi
done
[ "$fixed" -ge 0 ] || fail "version resource without VS_FIXEDFILEINFO"
IFS=. read -r major minor patch <<<"$version"
expected="$((major * 65536 + minor)) $((patch * 65536))"
[ "${words[fixed + 2]} ${words[fixed + 3]}" = "$expected" ] || fail "FILEVERSION is not $version.0"
[ "${words[fixed + 4]} ${words[fixed + 5]}" = "$expected" ] || fail "PRODUCTVERSION is not $version.0"
# A string entry: its name in UTF-16LE, a NUL, padding to 32 bits, its value and a NUL.
utf16() {
  printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE | od -A n -t x1 -v | tr -d ' \n'
}
blob=$(od -A n -t x1 -v "$work/version" | tr -d ' \n')
for entry in FileVersion="$version" ProductVersion="$version" OriginalFilename=gzpeek.exe \
  InternalName=gzpeek ProductName=gzpeek; do
  # shellcheck disable=SC2311 # utf16: one pipeline, no later step to skip
  name=$(utf16 "${entry%%=*}")
  # shellcheck disable=SC2311 # utf16: one pipeline, no later step to skip
  value=$(utf16 "${entry#*=}")
  [[ $blob =~ ${name}0000(0000)?${value}0000 ]] ||
    fail "its version strings lack ${entry%%=*} ${entry#*=}"
done

"$wrestool" -x --raw -t 24 -n 1 "$exe" >"$work/manifest" 2>/dev/null || fail "cannot read its resources"
[ -s "$work/manifest" ] || fail "has no manifest"
cmp -s "$work/manifest" "$manifest" || fail "its manifest is not $manifest"
echo "image: console program, ASLR and DEP, stack protector, version $version, manifest as committed"
