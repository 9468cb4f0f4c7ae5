#!/usr/bin/env bash
# Writes the notices of the third-party code a program was linked with: for every input
# of its link map that lies outside this build (archives, import libraries, start-up
# objects), the Debian package that holds it, that package's version, the files taken
# from it and its copyright file, which carries the licence text; with CR LF line ends.
#
#   third-party-notices.sh LINK_MAP PROGRAM_NAME OUTPUT
set -eu -o pipefail

map=$1 program=$2 out=$3

# The toolchain's inputs have absolute paths; this build's own are relative. Read them
# whole first: a failure inside a process substitution would go unnoticed.
loaded=$(sed -n 's,^LOAD \(/.*\)$,\1,p' "$map")
[ -n "$loaded" ] || { echo "notices: no inputs in $map" >&2; exit 1; }
inputs=()
while read -r input; do
  [ -e "$input" ] || { echo "notices: the link input $input does not exist" >&2; exit 1; }
  inputs+=("$(realpath -e "$input")")
done <<<"$loaded"
mapfile -t inputs < <(printf '%s\n' "${inputs[@]}" | LC_ALL=C sort -u)

declare -A files_of=()
for input in "${inputs[@]}"; do
  owner=$(dpkg -S "$input" 2>/dev/null | head -n 1) ||
    { echo "notices: no Debian package holds $input" >&2; exit 1; }
  package=${owner%%: *}
  package=${package%%,*}
  files_of[$package]+="  $input"$'\n'
done

{
  echo "Third-party notices for $program"
  echo
  echo "$program is linked statically with the components below. Each is named by"
  echo "the Debian package it came from, with that package's version, the files the"
  echo "linker took from it, and the package's copyright file, which holds the"
  echo "copyright notices and licence texts."
  declare -A first_with_text=()
  for package in $(printf '%s\n' "${!files_of[@]}" | LC_ALL=C sort); do
    version=$(dpkg-query -W -f='${Version}' "$package")
    copyright=/usr/share/doc/$package/copyright
    [ -f "$copyright" ] || { echo "notices: $package has no $copyright" >&2; exit 1; }
    echo
    echo "======================================================================"
    echo "$package $version"
    echo "======================================================================"
    echo "Linked from it:"
    printf '%s' "${files_of[$package]}"
    echo
    digest=$(sha256sum <"$copyright" | cut -d' ' -f1)
    if [ -n "${first_with_text[$digest]:-}" ]; then
      echo "Copyright and licence: the same text as for ${first_with_text[$digest]} above."
    else
      first_with_text[$digest]=$package
      echo "Copyright and licence ($copyright):"
      echo
      cat "$copyright"
    fi
  done
} >"$out.tmp"
# A text for Windows users: CR LF line ends.
sed 's/$/\r/' "$out.tmp" >"$out"
rm "$out.tmp"
