# shellcheck shell=bash
# Sourced by the scripts and checks: the Linux machines of cmake/machines.txt, whose
# header says what each field means.
#
#   machines --all|--shipped
#     Prints every machine's Debian architecture, one a line, in the table's order, or
#     only those the release ships.
#   machine_fact ARCH FIELD
#     Prints the field of that machine's row; fails, saying so, for an unknown machine
#     or field. A field of - prints nothing.
#   machine_of_tarball MACHINE
#     Prints the Debian architecture whose tarball is named for MACHINE (x86_64: amd64).
#   machine_static_pie ARCH
#     Succeeds where libc6-dev:ARCH ships rcrt1.o, so that its static program is
#     static-pie.

machines_table="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/machines.txt"

# The table's rows as fields separated by tabs, without the header and comments.
machine_rows() {
  awk -F'|' '!/^[[:space:]]*(#|$)/ {
      line = ""
      for (i = 1; i <= NF; i++) { gsub(/^[[:space:]]+|[[:space:]]+$/, "", $i); line = line (i > 1 ? "\t" : "") $i }
      print line
    }' "$machines_table"
}

machine_fields=(arch triplet processor tarball readelf file order emulator zlib title)

machines() {
  case "$1" in
  --all) machine_rows | cut -f1 ;;
  --shipped) machine_rows | awk -F'\t' '$4 != "-" { print $1 }' ;;
  *) echo "machines: --all or --shipped, not $1" >&2; return 1 ;;
  esac
}

machine_fact() {
  local arch=$1 field=$2 column=0 i
  for i in "${!machine_fields[@]}"; do
    [ "${machine_fields[$i]}" = "$field" ] && column=$((i + 1))
  done
  [ "$column" -gt 0 ] || { echo "machines: no field $field in $machines_table" >&2; return 1; }
  local row
  row=$(machine_rows | awk -F'\t' -v arch="$arch" '$1 == arch')
  [ -n "$row" ] || { echo "machines: no machine $arch in $machines_table" >&2; return 1; }
  cut -f"$column" <<<"$row" | sed 's/^-$//'
}

machine_of_tarball() {
  local arch
  arch=$(machine_rows | awk -F'\t' -v name="$1" '$4 == name { print $1 }')
  [ -n "$arch" ] || { echo "machines: no machine's tarball is named $1 in $machines_table" >&2; return 1; }
  echo "$arch"
}

machine_static_pie() {
  # grep reads the whole list: with -q, dpkg -L could die of SIGPIPE and a caller's
  # pipefail take that for "no".
  dpkg -L "libc6-dev:$1" 2>/dev/null | grep '/rcrt1\.o$' >/dev/null
}
