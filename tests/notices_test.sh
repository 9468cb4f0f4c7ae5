#!/usr/bin/env bash
# Every library and object of the toolchain that went into gzpeek.exe must have an
# entry in its third-party notices, under the package and version that hold it, with
# that package's licence text; winpthreads' licence asks to travel with every copy.
#
#   notices_test.sh LINK_MAP NOTICES
set -eu -o pipefail

map=$1 notices=$2
fail() {
  echo "notices: $*" >&2
  exit 1
}
[ -s "$notices" ] || fail "no $notices"

count=0
while read -r input; do
  owner=$(dpkg -S "$input" | head -n 1)
  package=${owner%%: *}
  package=${package%%,*}
  header="$package $(dpkg-query -W -f='${Version}' "$package")"
  # The entry: its header line, then the file among the lines up to the next header.
  awk -v header="$header" -v file="  $input" '
    $0 == header { inside = 1; next }
    /^=+$/ && inside && seen_rule++ { inside = 0 }
    inside && $0 == file { found = 1 }
    END { exit !found }' "$notices" || fail "$input ($header) has no entry"
  count=$((count + 1))
done < <(sed -n 's,^LOAD \(/.*\)$,\1,p' "$map" | xargs -r realpath -e | sort -u)
[ "$count" -gt 0 ] || fail "no toolchain inputs in $map"

grep -q 'winpthreads' "$notices" || fail "the winpthreads notice is missing"
grep -q 'Jean-loup Gailly and Mark Adler' "$notices" || fail "zlib's notice is missing"
grep -q 'GCC RUNTIME LIBRARY EXCEPTION' "$notices" || fail "GCC's runtime exception is missing"
echo "notices: all $count toolchain inputs of the link have an entry"
