#!/usr/bin/env bash
# Which lines and branches of app/ and gzip/ the native suite runs: builds it with gcc's
# coverage counters (preset coverage: glibc and zlib shared, GCC's C++ runtime built
# in), runs it, and prints gcovr's line and branch summaries per file, with an HTML
# report in build/coverage/html/.
#
#   scripts/coverage.sh
#
# A tool for whoever changes the code, not a gate: no threshold, and not part of the
# test command.
set -eu -o pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh

require_purposes coverage

out=build/coverage
# Nothing the build makes is writable by other users, even if the caller's umask would
# allow it: its programs may run as root. So the test preset leaves out the one case
# that, as root, runs a copy of gzpeek as nobody: nobody could not write the counters,
# and libgcov would say so on the stderr that the case checks. It leaves it out for
# every user, root or not, since a preset cannot ask who runs it; the path the case
# takes (fopen failing) is the unit tests' missing-file case too.
umask 022
cores=$(nproc)
cmake --preset coverage >/dev/null
cmake --build --preset coverage -j "$cores" >/dev/null
writable=$(find "$out" -perm -o+w ! -type l -print -quit)
[ -z "$writable" ] || { echo "coverage: $writable is writable by other users" >&2; exit 1; }
# Counters of earlier runs go, and so do those of CMake's compiler check, no source of ours.
find "$out" -name '*.gcda' -delete
find "$out/CMakeFiles" -path '*CompilerId*' -name '*.gcno' -delete
ctest --preset coverage -j "$cores" >"$out/ctest.log" 2>&1 ||
  { tail -n 30 "$out/ctest.log"; echo "coverage: the suite failed" >&2; exit 1; }
grep -E 'tests passed' "$out/ctest.log"

# Branches a thrown exception or an unreachable path makes are not gzpeek's own.
filters=(--root . --filter 'app/' --filter 'gzip/' --object-directory "$out"
  --exclude-throw-branches --exclude-unreachable-branches)
echo "== lines"
gcovr "${filters[@]}"
echo "== branches"
gcovr "${filters[@]}" --branches
mkdir -p "$out/html"
gcovr "${filters[@]}" --html-details "$out/html/index.html"
echo "coverage: HTML report in $out/html/index.html"
