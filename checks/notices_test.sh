#!/usr/bin/env bash
# THIRD-PARTY-NOTICES.txt stands alone on Windows: every library and object of the
# toolchain that went into gzpeek.exe is listed in an entry of the upstream library it
# belongs to, under the package and version that hold it; each entry carries every
# line of the copyright stanzas that apply to its files and of the licence paragraphs
# they name, as this test reads the package's copyright file itself (GCC's free-form
# one: its copyright statement and the runtime exception in full), or names an earlier
# entry whose package has the same copyright file; no licence is pointed to outside
# the file, and every licence text it refers to is there in full; and the zlib built
# in is named with its version. winpthreads' licence asks to travel with every copy.
# A program with glibc built in names glibc's complete source, the glibc-source package
# of the version linked, says how to unpack it and how to relink gzpeek, and holds
# LGPL-2.1 in full.
#
#   notices_test.sh LINK_MAP BUILD_DIR
#   notices_test.sh LINK_MAP --file NOTICES [--glibc-source DEB]
#
# The notices are those that installing the build tree writes (gzpeek.exe's, CR LF
# line ends), or a Linux tarball's NOTICES file (gzpeek's, LF line ends), with DEB the
# glibc-source package beside it.
set -eu -o pipefail
# A release's notices are held to the packages of the root that built it: where
# GZPEEK_BUILD_ROOT names it, the check runs there.
if [ -n "${GZPEEK_BUILD_ROOT:-}" ]; then
  . "$(dirname "$0")/lib/build-root.sh"
  in_build_root env -u GZPEEK_BUILD_ROOT "$0" "$@"
  exit 0
fi

map=$1 build='' shipped='' glibc_source=''
shift
if [ "${1:-}" = --file ]; then
  shipped=$2 program=gzpeek
  shift 2
  if [ "${1:-}" = --glibc-source ]; then
    glibc_source=$2
    shift 2
  fi
else
  build=$1 program=gzpeek.exe
  shift
fi
[ $# -eq 0 ] || { echo "notices_test.sh: unknown argument $1" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/install.sh"
. "$here/lib/copyright.sh"
fail() {
  echo "notices: $*" >&2
  exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
notices=$work/notices
if [ -n "$build" ]; then
  # shellcheck disable=SC2310 # install_tree: one command, no later step to skip
  install_tree "$build" "$work/stage" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "installing $build failed"; }
  shipped=$work/stage/THIRD-PARTY-NOTICES.txt
  [ -s "$shipped" ] || fail "installing $build wrote no THIRD-PARTY-NOTICES.txt"
  # The notices travel with CR LF line ends; their text is read without the CRs.
  tr -d '\r' <"$shipped" >"$notices"
else
  [ -s "$shipped" ] || fail "$shipped is missing or empty"
  ! grep -q $'\r' "$shipped" || fail "$shipped has CR LF line ends, not LF"
  cp "$shipped" "$notices"
fi

# The toolchain's inputs have absolute paths; this build's own are relative. Read them
# whole first: a failure inside a process substitution would go unnoticed.
loaded=$(sed -n 's,^LOAD \(/.*\)$,\1,p' "$map")
[ -n "$loaded" ] || fail "no toolchain inputs in $map"
inputs=()
while read -r input; do
  [ -e "$input" ] || fail "the link input $input does not exist"
  inputs+=("$(realpath -e "$input")")
done <<<"$loaded"
sorted=$(printf '%s\n' "${inputs[@]}" | LC_ALL=C sort -u)
mapfile -t inputs <<<"$sorted"

entry_of() {
  notices_entry "$notices" "$1"
}

# fail_missing HEADER PACKAGE MISSING: the entry lacks lines of the copyright file.
fail_missing() {
  local first
  first=$(head -n 3 <<<"$3")
  fail "the entry $1 lacks these lines of $2's copyright file: $first"
}

# Each input under an entry "LIBRARY, from PACKAGE VERSION" of its package.
declare -A package_of_header=()
for input in "${inputs[@]}"; do
  owner=$(dpkg -S "$input" | head -n 1)
  instance=${owner%%: *}
  instance=${instance%%,*}
  package=${instance%%:*}  # of a multiarch package, the name without :ARCH
  suffix=", from $package $(dpkg-query -W -f='${Version}' "$instance")"
  matching=$(awk -v suffix="$suffix" '
    length($0) > length(suffix) && substr($0, length($0) - length(suffix) + 1) == suffix' "$notices")
  mapfile -t headers <<<"$matching"
  found=
  for header in "${headers[@]}"; do
    [ -n "$header" ] || continue
    # shellcheck disable=SC2311 # entry_of: one command, no later step to skip
    entry=$(entry_of "$header")
    if [[ $'\n'$entry$'\n' == *$'\n'"  $input"$'\n'* ]]; then
      found=$header
      break
    fi
  done
  [ -n "$found" ] || fail "$input ($package) is listed in no entry of $package"
  package_of_header[$found]=$package
done

for header in "${!package_of_header[@]}"; do
  package=${package_of_header[$header]}
  entry=$(entry_of "$header")
  listed=$(sed -n 's/^  \(\/.*\)$/\1/p' <<<"$entry")
  mapfile -t files <<<"$listed"
  if [[ $entry =~ the\ same\ as\ for\ (.+)\ above\. ]]; then
    other=${BASH_REMATCH[1]}
    other_header=$(grep -m 1 -F "$other, from " "$notices") || fail "$header points to $other, which has no entry"
    other_package=${other_header##*, from }
    other_package=${other_package%% *}
    cmp -s "/usr/share/doc/$package/copyright" "/usr/share/doc/$other_package/copyright" ||
      fail "$header points to $other, whose copyright file differs"
    entry=$(entry_of "$other_header")
  fi
  copyright=/usr/share/doc/$package/copyright
  if head -n 1 "$copyright" | grep -q '^Format: '; then
    # shellcheck disable=SC2311 # library_folders: each of its steps has its own failure path
    listed=$(library_folders "$package" "${files[@]}")
    mapfile -t folders <<<"$listed"
    required=$(applying_lines "$copyright" "${folders[@]}")
    [ -n "$required" ] || fail "no stanza of $copyright applies to $header"
    missing=$(grep -F -x -v -f <(printf '%s\n' "$entry") <<<"$required") || [ $? -eq 1 ] ||
      fail "grep failed on the entry $header"
    [ -z "$missing" ] || fail_missing "$header" "$package" "$missing"
  elif grep -q 'GCC RUNTIME LIBRARY EXCEPTION' "$copyright"; then
    statement=$(grep -m 1 '^GCC is Copyright' "$copyright")
    [[ $entry == *"$statement"* ]] || fail "the entry $header lacks GCC's copyright statement ($package)"
    [[ $entry == *"GCC RUNTIME LIBRARY EXCEPTION"*"Version 3.1"*"No Weakening of GCC Copyleft"* ]] ||
      fail "the entry $header lacks the GCC Runtime Library Exception in full ($package)"
  else
    # Any other free-form file (glibc's) applies whole, each pointer to a licence in
    # /usr/share/common-licenses turned into one to its text at the end.
    required=$(sed -E 's,/usr/share/common-licenses/([A-Za-z0-9.+-]+),the text "\1" at the end of this file,g' \
      "$copyright" | grep -v '^[[:space:]]*$')
    missing=$(grep -F -x -v -f <(printf '%s\n' "$entry") <<<"$required") || [ $? -eq 1 ] ||
      fail "grep failed on the entry $header"
    [ -z "$missing" ] || fail_missing "$header" "$package" "$missing"
  fi
done

# Nothing points to a file that Windows lacks; what is pointed to is in the file.
pointer=$(grep -m 1 -o '/usr/share/[^ '"'"']*' "$notices") || pointer=''
[ -z "$pointer" ] || fail "it points to $pointer"
referred=$(grep -o 'the text "[^"]*" at the end of this file' "$notices" | cut -d'"' -f2 | LC_ALL=C sort -u)
for name in $referred; do
  heading=$(grep -m 1 -E "^----- (.* = )?$name( = .*)? -----$" "$notices") ||
    fail "it refers to the text \"$name\", which it does not hold"
  text=$(</usr/share/common-licenses/"$name")
  held=$(awk -v heading="$heading" 'found && /^----- .* -----$/ { exit } found { print } $0 == heading { found = 1 }' "$notices")
  [[ $held == *"$text"* ]] ||
    fail "its text \"$name\" is not /usr/share/common-licenses/$name in full"
done

# The zlib built in, by the version of its own header: PREFIX/include/zlib.h beside
# PREFIX/lib/libz.a (MinGW-w64) or PREFIX/lib/TRIPLET/libz.a (multiarch).
libz=$(grep -m 1 '/libz\.a$' <<<"$(printf '%s\n' "${inputs[@]}")") || fail "no libz.a in $map"
prefix=$(dirname "$(dirname "$libz")")
[ -f "$prefix/include/zlib.h" ] || prefix=$(dirname "$prefix")
zlib_version=$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"$/\1/p' "$prefix/include/zlib.h")
[ -n "$zlib_version" ] || fail "no zlib.h with a version beside $libz"
grep -q "^zlib $zlib_version is built into $program" "$notices" || fail "it does not name zlib $zlib_version"

# glibc's source: the package of the version linked, and what a user does with it.
glibc_header=$(grep -m 1 -E '^glibc, from libc6-dev[^ ]* [^ ]+$' "$notices") || glibc_header=''
if [ -n "$glibc_header" ]; then
  [ -n "$glibc_source" ] || fail "glibc is built in, but no glibc-source package was given to hold it to"
  glibc_version=${glibc_header##* }
  said=$(dpkg-deb -f "$glibc_source" Package Version)
  [ "$said" = "Package: glibc-source
Version: $glibc_version" ] || fail "${glibc_source##*/} is not glibc-source $glibc_version, the glibc linked"
  entry=$(entry_of "$glibc_header")
  name=$(basename "$glibc_source")
  for line in "glibc's complete source:" "$name, in the same gzpeek release as this" \
    "  ar x $name" "  tar -xf data.tar.xz" '    -DGZPEEK_GLIBC_LIBRARY_DIR="/opt/glibc/lib"'; do
    grep -Fxq -- "$line" <<<"$entry" || fail "glibc's entry lacks the line: $line"
  done
  upstream=$(grep -oE 'usr/src/glibc/glibc-[^ ]+\.tar\.xz' <<<"$entry" | head -n 1) ||
    fail "glibc's entry names no upstream tarball"
  dpkg-deb -c "$glibc_source" | grep -q " \./$upstream\$" || fail "$name holds no $upstream, which the notices name"
  grep -qx -- '----- LGPL-2.1 -----' "$notices" || fail "glibc is built in, but LGPL-2.1 is not there in full"
fi
source_note=''
[ -z "$glibc_header" ] || source_note="; glibc's source: $(basename "$glibc_source")"
echo "notices: all ${#inputs[@]} toolchain inputs of the link are in ${#package_of_header[@]} entries, each with the terms that apply; full texts: ${referred//$'\n'/ }$source_note"
