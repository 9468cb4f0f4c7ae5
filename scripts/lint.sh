#!/usr/bin/env bash
# Static analysis at zero findings: clang-tidy (.clang-tidy) over every C++ source of
# app/, gzip/, tests/ and fuzz/, and shellcheck over every shell script. Any finding
# fails, with the analyser's own message.
#
#   scripts/lint.sh
#
# clang-tidy reads the compile database of a native clang build in build/lint, which
# it configures (again) each time; nothing needs to be built first.
set -eu -o pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh

require_packages cmake clang clang-tidy shellcheck zlib1g-dev libgtest-dev

# Only a Windows build compiles this one, and clang has no MinGW C++ headers here; the
# Windows legs build it with every warning as an error.
windows_only=tests/e2e/gzpeek_process_windows.cpp

status=0
echo "== clang-tidy"
database=build/lint
# Fuzzers and the byte-order test on too, so that every source is in the database.
cmake -S . -B "$database" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DGZPEEK_BUILD_TESTS=ON -DGZPEEK_BUILD_FUZZERS=ON -DGZPEEK_EXPECTED_BYTE_ORDER=little \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
# Read whole first: a failure inside a process substitution would go unnoticed.
files=$(scripts/source-files.sh | tr '\0' '\n')
mapfile -t sources <<<"$(grep -E '^(app|gzip|tests|fuzz)/.*\.cpp$' <<<"$files")"
for source in "${sources[@]}"; do
  [ "$source" = "$windows_only" ] && continue
  grep -qF "\"file\": \"$PWD/$source\"" "$database/compile_commands.json" || {
    echo "lint: $source is in no compile command of $database" >&2
    status=1
  }
done
sources=("${sources[@]/#/$PWD/}")
# run-clang-tidy takes regular expressions: every source but the Windows one.
patterns=()
for source in "${sources[@]}"; do
  [ "$source" = "$PWD/$windows_only" ] || patterns+=("^${source//./\\.}\$")
done
log=$database/clang-tidy.log
if ! run-clang-tidy -p "$database" -quiet -j "$(nproc)" "${patterns[@]}" >"$log" 2>&1 ||
  grep -qE '(warning|error): ' "$log"; then
  grep -E -A3 '(warning|error): ' "$log" >&2 || tail -n 20 "$log" >&2
  echo "lint: clang-tidy has findings (all of them in $log)" >&2
  status=1
else
  echo "clang-tidy: ${#patterns[@]} sources, no findings"
fi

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
exit "$status"
