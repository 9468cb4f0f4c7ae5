#!/usr/bin/env bash
# The table of Linux machines and what a user reads of it: every row well formed
# (scripts/lib/machines.sh, machines_check), CMake's view of each row the same as the
# scripts' (cmake/GzpeekMachine.cmake), and the README's install table holding a .deb
# row and a tarball row for each machine the release ships, and no others.
#
#   machines_test.sh [TABLE README [MODULE]]
#     machines.txt, README.md and cmake/GzpeekMachine.cmake unless given
# shellcheck disable=SC2016 # the README's backquotes, matched as they stand
set -eu -o pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../scripts/lib/machines.sh"
table=${1:-$here/../machines.txt} readme=${2:-$here/../README.md}
module=${3:-$here/../cmake/GzpeekMachine.cmake}
failed=0
fault() {
  echo "machines: $*"
  failed=1
}

# shellcheck disable=SC2310 # machines_check: one command, no later step to skip
machines_check "$table" || exit 1

# CMake's view of each row, field by field, against the scripts', in one run of CMake.
table_rows=$(machine_rows "$table")
mapfile -t rows <<<"$table_rows"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/facts.cmake" <<'CMAKE'
include("${MODULE}")
foreach(arch IN LISTS ARCHES)
  gzpeek_machine_facts("${arch}" m "${TABLE}")
  set(line "${arch}")
  foreach(field TRIPLET PROCESSOR TARBALL READELF FILE ORDER EMULATOR ZLIB TITLE)
    string(APPEND line "\t${m_${field}}")
  endforeach()
  message("${line}")
endforeach()
CMAKE
arches=$(cut -f1 <<<"$table_rows" | paste -sd ';')
from_cmake=$(cmake "-DMODULE=$module" "-DARCHES=$arches" "-DTABLE=$table" -P "$work/facts.cmake" 2>&1) ||
  { fault "CMake cannot read the table: $from_cmake"; exit 1; }
# The scripts' view: machine_fact's, a field of - as nothing.
from_scripts=$(awk -F'\t' -v OFS='\t' '{ for (i = 2; i <= NF; i++) if ($i == "-") $i = ""; print }' <<<"$table_rows")
echo "$from_cmake" >"$work/cmake"
echo "$from_scripts" >"$work/scripts"
# diff: 1 where the views differ, more where it could not compare them.
status=0
diff "$work/cmake" "$work/scripts" >"$work/diff" || status=$?
[ "$status" -le 1 ] || exit 1
sed -n 's/^> \([^\t]*\)\t.*/\1/p' "$work/diff" >"$work/differing"
while read -r arch; do
  cmake_row=$(grep -P "^\Q$arch\E\t" "$work/cmake") || true
  scripts_row=$(grep -P "^\Q$arch\E\t" "$work/scripts")
  fault "row $arch: CMake reads ${cmake_row//$'\t'/|}, the scripts ${scripts_row//$'\t'/|}"
done <"$work/differing"

# The README's rows of each kind, against the shipped rows.
readme_name=${readme##*/}
sed -n 's/^| `gzpeek_<version>_\([a-z0-9]*\)\.deb` |.*/\1/p' "$readme" | sort >"$work/readme-debs"
sed -n 's/^| `gzpeek-<version>-linux-\([a-z0-9_]*\)\.tar\.gz` |.*/\1/p' "$readme" | sort >"$work/readme-tarballs"
awk -F'\t' '$4 != "-" { print $1 }' <<<"$table_rows" | sort >"$work/shipped-debs"
awk -F'\t' '$4 != "-" { print $4 }' <<<"$table_rows" | sort >"$work/shipped-tarballs"
comm -23 "$work/shipped-debs" "$work/readme-debs" >"$work/debs-not-in-readme"
comm -13 "$work/shipped-debs" "$work/readme-debs" >"$work/debs-only-in-readme"
comm -23 "$work/shipped-tarballs" "$work/readme-tarballs" >"$work/tarballs-not-in-readme"
comm -13 "$work/shipped-tarballs" "$work/readme-tarballs" >"$work/tarballs-only-in-readme"
while read -r arch; do
  fault "row $arch: $readme_name has no row for gzpeek_<version>_$arch.deb"
done <"$work/debs-not-in-readme"
while read -r arch; do
  fault "$readme_name lists gzpeek_<version>_$arch.deb, which no row of the table ships"
done <"$work/debs-only-in-readme"
while read -r machine; do
  row=$(awk -F'\t' -v m="$machine" '$4 == m { print $1 }' <<<"$table_rows")
  fault "row $row: $readme_name has no row for gzpeek-<version>-linux-$machine.tar.gz"
done <"$work/tarballs-not-in-readme"
while read -r machine; do
  fault "$readme_name lists gzpeek-<version>-linux-$machine.tar.gz, which no row of the table ships"
done <"$work/tarballs-only-in-readme"

[ "$failed" -eq 0 ] || exit 1
mapfile -t shipped <"$work/shipped-debs"
echo "machines: ${#rows[@]} rows well formed and read alike by CMake; ${#shipped[@]} shipped, each in $readme_name"
