#!/usr/bin/env bash
# Every library and object of the toolchain that went into gzpeek.exe must have an
# entry in its third-party notices, under the package and version that hold it, with
# that package's own licence text: in full, or by naming an earlier entry whose package
# has the same copyright file and carries it in full. winpthreads' licence asks to
# travel with every copy.
#
#   notices_test.sh LINK_MAP BUILD_DIR
#
# The notices are those that installing the build tree writes.
set -eu -o pipefail

map=$1 build=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/install.sh"
fail() {
  echo "notices: $*" >&2
  exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
install_tree "$build" "$work/stage" "$work/script" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "installing $build failed"; }
shipped=$work/stage/THIRD-PARTY-NOTICES.txt
[ -s "$shipped" ] || fail "installing $build wrote no THIRD-PARTY-NOTICES.txt"
# The notices travel with CR LF line ends; their text is read without the CRs.
notices=$work/notices
tr -d '\r' <"$shipped" >"$notices"

# The toolchain's inputs have absolute paths; this build's own are relative. Read them
# whole first: a failure inside a process substitution would go unnoticed.
loaded=$(sed -n 's,^LOAD \(/.*\)$,\1,p' "$map")
[ -n "$loaded" ] || fail "no toolchain inputs in $map"
inputs=()
while read -r input; do
  [ -e "$input" ] || fail "the link input $input does not exist"
  inputs+=("$(realpath -e "$input")")
done <<<"$loaded"
mapfile -t inputs < <(printf '%s\n' "${inputs[@]}" | LC_ALL=C sort -u)

# The entry under a header line: what follows its rule, up to the next entry's rule.
entry_of() {
  awk -v header="$1" '
    /^=+$/ { if (inside && seen) exit; if (inside) { seen = 1; next } }
    inside && seen { print; next }
    $0 == header { inside = 1 }' "$notices"
}
notices_text=$(<"$notices")

declare -A package_of_header=()
for input in "${inputs[@]}"; do
  owner=$(dpkg -S "$input" | head -n 1)
  package=${owner%%: *}
  package=${package%%,*}
  header="$package $(dpkg-query -W -f='${Version}' "$package")"
  [[ $notices_text == *$'\n'"$header"$'\n'* ]] || fail "$input ($header) has no entry"
  [[ $'\n'$(entry_of "$header")$'\n' == *$'\n'"  $input"$'\n'* ]] ||
    fail "$input is not listed under $header"
  package_of_header[$header]=$package
done

for header in "${!package_of_header[@]}"; do
  package=${package_of_header[$header]}
  copyright=/usr/share/doc/$package/copyright
  text=$(<"$copyright")
  entry=$(entry_of "$header")
  [[ $entry == *"$text"* ]] && continue
  # Or the same text as an earlier entry's, which must hold it.
  [[ $entry =~ the\ same\ text\ as\ for\ ([^ ]+)\ above ]] ||
    fail "$header lacks the licence text of $copyright"
  other=${BASH_REMATCH[1]}
  cmp -s "$copyright" "/usr/share/doc/$other/copyright" ||
    fail "$header points to $other, whose copyright file differs"
  other_header=$(grep -m 1 -x "$other [^ ]*" "$notices") || fail "$header points to $other, which has no entry"
  [[ $(entry_of "$other_header") == *"$text"* ]] ||
    fail "$header points to $other, whose entry lacks the text of $copyright"
done

grep -q 'winpthreads' "$notices" || fail "the winpthreads notice is missing"
echo "notices: all ${#inputs[@]} toolchain inputs of the link have an entry with its licence"
