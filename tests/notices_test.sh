#!/usr/bin/env bash
# THIRD-PARTY-NOTICES.txt stands alone on Windows: every library and object of the
# toolchain that went into gzpeek.exe has an entry under the package and version that
# hold it; each entry carries the licence terms that apply (a machine-readable
# copyright file's licences each with its text, GCC's runtime exception in full), or
# names an earlier entry whose package has the same copyright file; no licence is
# pointed to outside the file, and every licence text it refers to is there in full;
# and the zlib built in is named with its version. winpthreads' licence asks to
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
notices_text=$(<"$notices")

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

# Every licence an entry names on a License line has its text in the entry: below
# that line, or in a licence paragraph of its own.
licences_have_text() {
  awk '
    /^License:/ {
      for (i = 2; i <= NF; i++) if ($i != "and" && $i != "or") named[$i] = 1
      if ((getline next_line) > 0 && next_line ~ /^ /) texted[$2] = 1
      next
    }
    END { for (name in named) if (!(name in texted)) { print name; bad = 1 }; exit bad }'
}
for header in "${!package_of_header[@]}"; do
  package=${package_of_header[$header]}
  entry=$(entry_of "$header")
  if [[ $entry =~ the\ same\ as\ for\ ([^ ]+)\ above ]]; then
    other=${BASH_REMATCH[1]}
    cmp -s "/usr/share/doc/$package/copyright" "/usr/share/doc/$other/copyright" ||
      fail "$header points to $other, whose copyright file differs"
    other_header=$(awk -v other="$other" '$1 == other && NF == 2 { print; exit }' "$notices")
    [ -n "$other_header" ] || fail "$header points to $other, which has no entry"
    entry=$(entry_of "$other_header")
  fi
  [[ $entry == *"Copyright"* ]] || fail "$header has no copyright terms"
  if head -n 1 "/usr/share/doc/$package/copyright" | grep -q '^Format: '; then
    missing=$(licences_have_text <<<"$entry") || fail "$header names licences without their text: $missing"
  elif grep -q 'GCC RUNTIME LIBRARY EXCEPTION' "/usr/share/doc/$package/copyright"; then
    [[ $entry == *"GCC RUNTIME LIBRARY EXCEPTION"*"Version 3.1"*"No Weakening of GCC Copyleft"* ]] ||
      fail "$header lacks the GCC Runtime Library Exception in full"
  fi
done

# Nothing points to a file that Windows lacks; what is pointed to is in the file.
! grep -q '/usr/share/' "$notices" || fail "it points to $(grep -o '/usr/share/[^ '"'"']*' "$notices" | head -n 1)"
referred=$(grep -o 'the text "[^"]*" at the end of this file' "$notices" | cut -d'"' -f2 | LC_ALL=C sort -u)
for name in $referred; do
  heading=$(grep -m 1 -E "^----- (.* = )?$name( = .*)? -----$" "$notices") ||
    fail "it refers to the text \"$name\", which it does not hold"
  text=$(</usr/share/common-licenses/"$name")
  [[ $(awk -v heading="$heading" 'found && /^----- .* -----$/ { exit } found { print } $0 == heading { found = 1 }' "$notices") == *"$text"* ]] ||
    fail "its text \"$name\" is not /usr/share/common-licenses/$name in full"
done

# The zlib built in, by the version of its own header.
libz=$(grep -m 1 '/libz\.a$' <<<"$(printf '%s\n' "${inputs[@]}")") || fail "no libz.a in $map"
zlib_version=$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"$/\1/p' "$(dirname "$(dirname "$libz")")/include/zlib.h")
grep -q "^zlib $zlib_version is built into gzpeek.exe" "$notices" || fail "it does not name zlib $zlib_version"
grep -q 'winpthreads' "$notices" || fail "the winpthreads notice is missing"
echo "notices: all ${#inputs[@]} toolchain inputs of the link have an entry with its licence; full texts: $(tr '\n' ' ' <<<"$referred")"
