#!/usr/bin/env bash
# Static analysis at zero findings: clang-tidy (.clang-tidy) over every C++ source of
# app/, gzip/, tests/ and fuzz/, the Windows ones included, shellcheck over every
# shell script and flake8 (.flake8) over every Python file. Any finding fails, with
# the analyser's own message.
#
#   scripts/lint.sh
#
# clang-tidy reads the compile database of a native clang build in build/lint, which
# it configures (again) each time; nothing needs to be built first. The Windows-only
# sources are read as MinGW-w64 builds them, for 32-bit and 64-bit Windows.
set -eu -o pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh

require_purposes lint

status=0
cores=$(nproc)
echo "== clang-tidy"
database=build/lint
# Fuzzers, the byte-order test, the self-tests and the checks of the tree on too, so
# that every source is in the database.
cmake -S . -B "$database" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DGZPEEK_BUILD_TESTS=ON -DGZPEEK_BUILD_FUZZERS=ON -DGZPEEK_EXPECTED_BYTE_ORDER=little -DGZPEEK_CHECK_SELFTESTS=ON -DGZPEEK_TREE_CHECKS=ON \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
# Read whole first: a failure inside a process substitution would go unnoticed.
files=$(scripts/lib/source-files.sh | tr '\0' '\n')
# matching PATTERN: the files that match PATTERN, one a line; none is an error, since
# an analyser given no file finds nothing.
matching() {
  grep -E "$1" <<<"$files" || { echo "lint: no source file matches $1" >&2; return 1; }
}
# shellcheck disable=SC2311 # matching: one command, and its failure path
found=$(matching '^(app|gzip|tests|fuzz)/.*\.cpp$')
mapfile -t sources <<<"$found"
# Only a Windows build compiles these: clang reads them as MinGW-w64's g++ would.
# shellcheck disable=SC2311 # matching: one command, and its failure path
found=$(matching '_windows\.cpp$')
mapfile -t windows_sources <<<"$found"
# A path as JSON writes it, and as a regular expression that matches it alone: the
# checkout may lie anywhere, under a name that holds quotes, brackets or a plus sign.
json_string() {
  local text=${1//\\/\\\\}
  printf '"%s"' "${text//\"/\\\"}"
}
literal_pattern() {
  printf '%s' "$1" | sed 's/[][\\.*^$+?(){}|]/\\&/g'
}
native=()
patterns=()
for source in "${sources[@]}"; do
  [[ $source == *_windows.cpp ]] && continue
  native+=("$source")
  # shellcheck disable=SC2311 # json_string: one command, no later step to skip
  entry=$(json_string "$PWD/$source")
  grep -qF "\"file\": $entry" "$database/compile_commands.json" || {
    echo "lint: $source is in no compile command of $database" >&2
    status=1
  }
  # run-clang-tidy takes regular expressions.
  # shellcheck disable=SC2311 # literal_pattern: one command, no later step to skip
  pattern=$(literal_pattern "$PWD/$source")
  patterns+=("^$pattern\$")
done
# tidy WHAT LOG COMMAND...: runs a clang-tidy COMMAND into LOG; any finding, or a
# failure, sets status and shows the findings.
tidy() {
  local what=$1 log=$2
  shift 2
  if ! "$@" >"$log" 2>&1 || grep -qE '(warning|error): ' "$log"; then
    grep -E -A3 '(warning|error): ' "$log" >&2 || tail -n 20 "$log" >&2
    echo "lint: clang-tidy has findings in $what (all of them in $log)" >&2
    status=1
  else
    echo "clang-tidy: $what, no findings"
  fi
}
tidy "${#patterns[@]} native sources" "$database/clang-tidy.log" \
  run-clang-tidy -p "$database" -quiet -j "$cores" "${patterns[@]}"
# A pattern that matches no file is no finding either: every source must have been read.
# run-clang-tidy 19 puts "[ N/M][T s] " before each command line it prints.
read_count=$(grep -cE '^(\[ *[0-9]+/[0-9]+\]\[[0-9.]+s\] )?clang-tidy[-0-9]* ' "$database/clang-tidy.log" || true)
if [ "$read_count" -ne ${#native[@]} ]; then
  echo "lint: clang-tidy read $read_count of the ${#native[@]} native sources" >&2
  status=1
else
  echo "clang-tidy: read all $read_count native sources"
fi

# The Windows sources, for both word sizes, with the C++ headers of MinGW-w64's own
# g++: clang finds its C headers by the target, but not the folders of its libstdc++.
for triple in i686-w64-mingw32 x86_64-w64-mingw32; do
  search=$("$triple-g++-posix" -E -x c++ -v /dev/null 2>&1 >/dev/null)
  found=$(sed -n 's,^ \(/.*/include/c++.*\)$,\1,p' <<<"$search")
  [ -n "$found" ] || { echo "lint: $triple-g++-posix names no C++ headers" >&2; exit 1; }
  mapfile -t cxx_includes <<<"$found"
  flags=(--target="$triple" -std=c++17 -nostdinc++ "${cxx_includes[@]/#/-isystem}" -Itests/e2e)
  tidy "${#windows_sources[@]} Windows source(s) as $triple" "$database/clang-tidy-$triple.log" \
    clang-tidy --quiet "${windows_sources[@]}" -- "${flags[@]}"
done

echo "== shellcheck"
scripts=()
while IFS= read -r file; do
  if [[ $file == *.sh ]] || head -n 1 "$file" | grep -qE '^#!.*(/|env )(ba|da)?sh\b'; then
    scripts+=("$file")
  fi
done <<<"$files"
if shellcheck "${scripts[@]}"; then
  echo "shellcheck: ${#scripts[@]} scripts, no findings"
else
  status=1
fi

# Debian 12's flake8: pyflakes finds real faults (unused and undefined names),
# pycodestyle holds the layout, as .flake8 sets it. A file it cannot read is a
# finding too (E902).
echo "== flake8"
# shellcheck disable=SC2311 # matching: one command, and its failure path
found=$(matching '\.py$')
mapfile -t python <<<"$found"
if flake8 "${python[@]}"; then
  echo "flake8: ${#python[@]} Python files, no findings"
else
  status=1
fi
exit "$status"
