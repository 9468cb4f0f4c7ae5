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
mapfile -t rows <<<"$(machine_rows "$table")"
script=$(mktemp)
trap 'rm -f "$script"' EXIT
cat >"$script" <<'CMAKE'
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
arches=$(cut -f1 <<<"$(machine_rows "$table")" | paste -sd ';')
from_cmake=$(cmake "-DMODULE=$module" "-DARCHES=$arches" "-DTABLE=$table" -P "$script" 2>&1) ||
  { fault "CMake cannot read the table: $from_cmake"; exit 1; }
# The scripts' view: machine_fact's, a field of - as nothing.
from_scripts=$(machine_rows "$table" | awk -F'\t' -v OFS='\t' '{ for (i = 2; i <= NF; i++) if ($i == "-") $i = ""; print }')
while read -r arch; do
  fault "row $arch: CMake reads $(grep -P "^\Q$arch\E\t" <<<"$from_cmake" | tr '\t' '|'), the scripts $(grep -P "^\Q$arch\E\t" <<<"$from_scripts" | tr '\t' '|')"
done < <(diff <(echo "$from_cmake") <(echo "$from_scripts") | sed -n 's/^> \([^\t]*\)\t.*/\1/p')

# The README's rows of each kind, against the shipped rows.
readme_debs=$(sed -n 's/^| `gzpeek_<version>_\([a-z0-9]*\)\.deb` |.*/\1/p' "$readme" | sort)
readme_tarballs=$(sed -n 's/^| `gzpeek-<version>-linux-\([a-z0-9_]*\)\.tar\.gz` |.*/\1/p' "$readme" | sort)
shipped_debs=$(machine_rows "$table" | awk -F'\t' '$4 != "-" { print $1 }' | sort)
shipped_tarballs=$(machine_rows "$table" | awk -F'\t' '$4 != "-" { print $4 }' | sort)
while read -r arch; do
  fault "row $arch: $(basename "$readme") has no row for gzpeek_<version>_$arch.deb"
done < <(comm -23 <(echo "$shipped_debs") <(echo "$readme_debs") | grep .)
while read -r arch; do
  fault "$(basename "$readme") lists gzpeek_<version>_$arch.deb, which no row of the table ships"
done < <(comm -13 <(echo "$shipped_debs") <(echo "$readme_debs") | grep .)
while read -r machine; do
  fault "row $(machine_rows "$table" | awk -F'\t' -v m="$machine" '$4 == m { print $1 }'): $(basename "$readme") has no row for gzpeek-<version>-linux-$machine.tar.gz"
done < <(comm -23 <(echo "$shipped_tarballs") <(echo "$readme_tarballs") | grep .)
while read -r machine; do
  fault "$(basename "$readme") lists gzpeek-<version>-linux-$machine.tar.gz, which no row of the table ships"
done < <(comm -13 <(echo "$shipped_tarballs") <(echo "$readme_tarballs") | grep .)

[ "$failed" -eq 0 ] || exit 1
echo "machines: ${#rows[@]} rows well formed and read alike by CMake; $(wc -w <<<"$shipped_debs") shipped, each in $(basename "$readme")"
