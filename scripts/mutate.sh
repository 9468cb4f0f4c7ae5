#!/usr/bin/env bash
# Mutation run over gzpeek's product code: makes single-point mutants of the named
# sources (by default every source of app/ and gzip/), builds each in one of a few
# copies of the sources under build/mutate/ and runs the dev leg's tests on it. Prints
# every survivor as file:line: change, the mutants judged equivalent in
# scripts/lib/mutate-equivalents.txt apart, and a last line with the counts.
#
#   scripts/mutate.sh [--copies N] [--list] [FILE...]
#
# A tool for whoever changes product code, not a gate: it is not part of the test command.
set -eu -o pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh

require_purposes mutate
exec python3 scripts/lib/mutate.py "$@"
