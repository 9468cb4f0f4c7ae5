# shellcheck shell=bash
# The one reader of machines.txt (the table of Linux machines; its header says what
# each field means), for the scripts and checks that source it and, run as a command,
# for CMake. Every fact a script, a check, a leg or a build knows of a machine comes
# from here: its packages, its legs and its build settings follow from its row.
#
#   machines --all|--shipped
#     Prints every machine's Debian architecture, one a line, in the table's order, or
#     only those the release ships.
#   machine_fact ARCH FIELD
#     Prints the field of that machine's row; fails, saying so, for an unknown machine
#     or field. A field of - prints nothing.
#   machine_described ARCH DESCRIPTION
#     Succeeds where DESCRIPTION, file(1)'s of a program, names that machine in one of
#     the forms of its row's file field.
#   machine_of_tarball MACHINE
#     Prints the Debian architecture whose tarball is named for MACHINE (x86_64: amd64).
#   machine_static_pie ARCH
#     Succeeds where libc6-dev:ARCH ships rcrt1.o, so that its static program is
#     static-pie.
#   machines_check [TABLE]
#     Succeeds when every row of the table (machines.txt unless TABLE) is well formed;
#     otherwise prints one line per fault, naming the row, and fails.
#   machine_purposes
#     Prints the lines of package purposes that follow from the rows, in the form of
#     scripts/lib/packages.txt: each leg's, and the release's.
#   machine_legs --emulated|--native
#     Prints the test legs of the other machines that run under an emulator
#     (linux-ARCH), or of those that run natively (linux-ARCH and linux-ARCH-asan),
#     one a line.
#
#   bash scripts/lib/machines.sh --cmake ARCH [TABLE]
#     Prints the row's fields after arch, one a line, for cmake/GzpeekMachine.cmake;
#     fails on a malformed table or an unknown machine.

machines_table="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/machines.txt"
machine_fields=(arch triplet processor tarball readelf file order emulator zlib title)

# The rows of TABLE as fields separated by tabs, each field stripped of the blanks
# around it, without the header and comments.
machine_rows() {
  awk -F'|' '!/^[[:space:]]*(#|$)/ {
      line = ""
      for (i = 1; i <= NF; i++) { gsub(/^[[:space:]]+|[[:space:]]+$/, "", $i); line = line (i > 1 ? "\t" : "") $i }
      print line
    }' "${1:-$machines_table}"
}

machines_check() {
  local table=${1:-$machines_table}
  [ -r "$table" ] || { echo "machines: cannot read $table" >&2; return 1; }
  local rows
  # shellcheck disable=SC2310 # machine_rows: one command
  rows=$(machine_rows "$table") || return 1
  printf '%s' "$rows" | awk -F'\t' -v table="$table" -v fields="${#machine_fields[@]}" '
    function fault(why) { printf "machines: %s: row %s: %s\n", table, name, why; bad = 1 }
    {
      name = ($1 == "" ? "at line " NR : $1)
      if (NF != fields) { fault("has " NF " fields, not " fields); next }
      for (i = 1; i <= NF; i++) if ($i == "") fault("field " i " is empty")
      if ($1 !~ /^[a-z0-9]+$/) fault("arch is not a Debian architecture name")
      if ($2 !~ /^[a-z0-9_]+(-[a-z0-9_]+)+$/) fault("triplet " $2 " is not a GNU triplet")
      if ($3 !~ /^[a-z0-9_]+$/) fault("processor " $3 " is not one word")
      if ($4 != "-" && $4 !~ /^[a-z0-9_]+$/) fault("tarball " $4 " is neither - nor one word")
      if ($7 != "little" && $7 != "big") fault("order is " $7 ", not little or big")
      if ($8 != "-" && $8 !~ /^qemu-[a-z0-9_]+$/) fault("emulator " $8 " is neither - nor a qemu-user program")
      if ($9 != "installed" && $9 != "unpacked") fault("zlib is " $9 ", not installed or unpacked")
      for (i = 1; i <= NF; i++) if ($i ~ /;/) fault("field " i " holds a ;, which CMake would split at")
      if ($1 in seen) fault("arch " $1 " is in the table twice")
      if ($4 != "-" && ($4 in tarballs)) fault("tarball " $4 " is named twice")
      seen[$1] = 1; tarballs[$4] = 1
    }
    END { if (NR == 0) { print "machines: " table " holds no row"; bad = 1 } exit bad }
  '
}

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

machine_described() {
  local forms form
  # shellcheck disable=SC2310 # machine_fact: each of its steps has its own failure path
  forms=$(machine_fact "$1" file) || return 1
  while [ -n "$forms" ]; do
    form=${forms%% or *}
    [[ $2 != *"$form"* ]] || return 0
    [ "$form" != "$forms" ] || break
    forms=${forms#* or }
  done
  return 1
}

machine_static_pie() {
  # grep reads the whole list: with -q, dpkg -L could die of SIGPIPE and a caller's
  # pipefail take that for "no".
  dpkg -L "libc6-dev:$1" 2>/dev/null | grep '/rcrt1\.o$' >/dev/null
}

# This machine's own row is built by the native legs and the release's own build; every
# other row brings its cross compiler and its :ARCH libraries.
machine_purposes() {
  local own
  own=$(dpkg --print-architecture)
  machine_rows | awk -F'\t' -v own="$own" '
    $1 == own { next }
    {
      arch = $1; triplet = $2; emulator = $8; zlib = $9
      leg = "linux-" arch " @quick-loop g++-" triplet
      # An emulated machine builds GoogleTest from Debian sources (no :ARCH one runs
      # here); a native one links the :ARCH GoogleTest and runs it.
      if (emulator != "-") leg = leg " googletest qemu-user"
      else leg = leg " libgtest-dev:" arch " libstdc++6:" arch
      if (zlib == "installed") leg = leg " zlib1g-dev:" arch
      print leg
      if (emulator == "-") print "linux-" arch "-asan @linux-" arch " libasan8:" arch " libubsan1:" arch
      if ($4 == "-") next
      # The release builds its .deb and its tarball, and the tarball check its
      # end-to-end driver, which a native machine links against the :ARCH GoogleTest.
      print "release-root g++-" triplet " zlib1g-dev:" arch " libc6-dev:" arch
      if (emulator == "-") print "release libgtest-dev:" arch " libstdc++6:" arch
    }'
}

machine_legs() {
  local own
  own=$(dpkg --print-architecture)
  case "$1" in
  --emulated) machine_rows | awk -F'\t' -v own="$own" '$1 != own && $8 != "-" { print "linux-" $1 }' ;;
  --native) machine_rows | awk -F'\t' -v own="$own" '$1 != own && $8 == "-" { print "linux-" $1; print "linux-" $1 "-asan" }' ;;
  *) echo "machines: --emulated or --native, not $1" >&2; return 1 ;;
  esac
}

if [ "${BASH_SOURCE[0]}" = "$0" ] && [ "${1:-}" = --cmake ]; then
  set -eu -o pipefail
  machines_table=${3:-$machines_table}
  # shellcheck disable=SC2310 # machines_check: one command, no later step to skip
  machines_check "$machines_table" >&2 || exit 1
  row=$(machine_rows | awk -F'\t' -v arch="${2:-}" '$1 == arch')
  [ -n "$row" ] || { echo "machines: no machine ${2:-} in $machines_table" >&2; exit 1; }
  cut -f2- <<<"$row" | tr '\t' '\n'
fi
