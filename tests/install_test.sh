#!/usr/bin/env bash
# Installs a build tree into a staging folder, checks what lands where, and runs the
# installed gzpeek on the bundled example.
#
#   install_test.sh BUILD_DIR [--crlf] [LAUNCHER...]
set -eu -o pipefail

build=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

cmake --install "$build" --prefix "$stage" >/dev/null
crlf=()
[ "${1:-}" = --crlf ] && crlf=(--crlf) && shift
fail() {
  echo "install: $*" >&2
  exit 1
}
if [ ${#crlf[@]} -eq 0 ]; then
  program="$stage/bin/gzpeek"
  expected=(bin/gzpeek share/man/man1/gzpeek.1.gz share/doc/gzpeek/README.md
    share/doc/gzpeek/copyright share/doc/gzpeek/changelog.gz)
else
  # As Windows console tools ship: everything in the top folder.
  program="$stage/gzpeek.exe"
  expected=(gzpeek.exe README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt)
fi
for path in "${expected[@]}"; do
  [ -f "$stage/$path" ] || fail "$path not installed"
done
installed=$(cd "$stage" && find . -type f | sort)
[ "$(wc -l <<<"$installed")" -eq ${#expected[@]} ] ||
  fail "more than ${expected[*]} installed: $(tr '\n' ' ' <<<"$installed")"

if [ -f "$stage/share/man/man1/gzpeek.1.gz" ]; then
  # The manual page must render without a single groff warning.
  command -v groff >/dev/null || fail "groff (package groff-base) is needed to check the manual page"
  warnings=$(zcat "$stage/share/man/man1/gzpeek.1.gz" | groff -man -ww -z 2>&1) ||
    fail "groff cannot render the manual page: $warnings"
  [ -z "$warnings" ] || fail "groff warns: $warnings"
fi
"$here/example_test.sh" "${crlf[@]}" "$program" "$@"
echo "install: ${#expected[@]} files in place"
