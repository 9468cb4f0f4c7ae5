#!/usr/bin/env bash
# Runs gzpeek on the bundled example and checks its exit status and exact output.
#
#   example_test.sh [--crlf] GZPEEK [LAUNCHER...]
#
# --crlf expects each newline on standard output as CR LF (Windows text mode).
set -eu -o pipefail

crlf=no
if [ "${1:-}" = --crlf ]; then
  crlf=yes
  shift
fi
gzpeek=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
examples=$here/../examples
. "$here/lib/data-line.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$examples/input.txt.gz" "$work/"

if [ "$crlf" = yes ]; then
  data_line --crlf "$examples/input.txt" >"$work/expected"
else
  data_line "$examples/input.txt" >"$work/expected"
fi

status=0
(cd "$work" && "$@" "$gzpeek" >"$work/stdout" 2>"$work/stderr") || status=$?
wrong=()
[ "$status" -eq 0 ] || wrong+=("status $status, not 0")
cmp -s "$work/expected" "$work/stdout" || wrong+=("standard output differs")
[ ! -s "$work/stderr" ] || wrong+=("standard error is not empty")
if [ ${#wrong[@]} -ne 0 ]; then
  message="example: ${wrong[0]}"
  for problem in "${wrong[@]:1}"; do message+="; $problem"; done
  echo "$message"
  echo "--- expected"; od -c "$work/expected"
  echo "--- stdout"; od -c "$work/stdout"
  echo "--- stderr"; cat "$work/stderr"
  exit 1
fi
bytes=$(wc -c <"$work/stdout")
echo "example: status 0, $bytes bytes as expected"
