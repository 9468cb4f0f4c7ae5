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
if [ ${#crlf[@]} -eq 0 ]; then
  program="$stage/bin/gzpeek"
  expected=(bin/gzpeek share/man/man1/gzpeek.1.gz share/doc/gzpeek/README.md
    share/doc/gzpeek/LICENSE)
else
  program="$stage/bin/gzpeek.exe"
  expected=(bin/gzpeek.exe share/doc/gzpeek/README.md share/doc/gzpeek/LICENSE
    share/doc/gzpeek/THIRD-PARTY-NOTICES.txt)
fi
for path in "${expected[@]}"; do
  [ -f "$stage/$path" ] || { echo "install: $path not installed" >&2; exit 1; }
done

if [ -f "$stage/share/man/man1/gzpeek.1.gz" ]; then
  # The manual page must render without a single groff warning.
  warnings=$(zcat "$stage/share/man/man1/gzpeek.1.gz" | groff -man -ww -z 2>&1)
  [ -z "$warnings" ] || { echo "install: groff warns: $warnings" >&2; exit 1; }
fi
"$here/example_test.sh" "${crlf[@]}" "$program" "$@"
echo "install: ${#expected[@]} files in place"
