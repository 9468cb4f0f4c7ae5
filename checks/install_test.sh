#!/usr/bin/env bash
# Installs a build tree into a staging folder, checks what lands where, and runs the
# installed gzpeek on the bundled example. The build's install_manifest.txt is left as
# it was.
#
#   install_test.sh BUILD_DIR [--crlf] [LAUNCHER...]
set -eu -o pipefail

build=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/install.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "install: $*" >&2
  exit 1
}

# The user's own record of an install, or its absence, as it was before.
manifest_before=$(cat "$build/install_manifest.txt" 2>/dev/null || echo none)
stage=$work/stage
install_tree "$build" "$stage" >/dev/null
manifest_after=$(cat "$build/install_manifest.txt" 2>/dev/null || echo none)
[ "$manifest_after" = "$manifest_before" ] || fail "installing the tree changed $build/install_manifest.txt"
crlf=()
[ "${1:-}" = --crlf ] && crlf=(--crlf) && shift
if [ ${#crlf[@]} -eq 0 ]; then
  program="$stage/bin/gzpeek" kind=linux
else
  program="$stage/gzpeek.exe" kind=windows
fi
# shellcheck disable=SC2310 # holds_installed_files: a predicate that says why it fails
why=$(holds_installed_files "$kind" "$stage") || fail "installed $why"

skipped=
if [ -f "$stage/share/man/man1/gzpeek.1.gz" ]; then
  # The manual page must render without a single groff warning; without groff, the
  # rest is checked and the test then skips, saying so.
  if command -v groff >/dev/null; then
    warnings=$(zcat "$stage/share/man/man1/gzpeek.1.gz" | groff -man -ww -z 2>&1) ||
      fail "groff cannot render the manual page: $warnings"
    [ -z "$warnings" ] || fail "groff warns: $warnings"
  else
    skipped="no groff here to render the manual page (package groff-base on Debian, Ubuntu, Fedora and RHEL; groff on Arch, Alpine and openSUSE)"
  fi
fi
# The installed README links to nothing that is not installed beside it.
readme=$stage/share/doc/gzpeek/README.md
if [ -f "$readme" ]; then
  links=$(grep -oE '\]\([^)]+\)' "$readme" | sed 's/^](//; s/)$//' || true)
  while IFS= read -r link; do
    case "$link" in "" | http://* | https://* | '#'*) continue ;; esac
    [ -e "$(dirname "$readme")/${link%%#*}" ] ||
      fail "the installed README.md links to $link, which is not installed beside it"
  done <<<"$links"
fi
"$here/example_test.sh" "${crlf[@]}" "$program" "$@"
# shellcheck disable=SC2311 # installed_files: one case: it only prints
listed=$(installed_files "$kind")
mapfile -t installed <<<"$listed"
echo "install: ${#installed[@]} files in place"
if [ -n "$skipped" ]; then
  echo "install: skipped the manual page's check: $skipped"
  exit 77
fi
