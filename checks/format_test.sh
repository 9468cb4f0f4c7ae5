#!/usr/bin/env bash
# The sources keep the layout of .clang-format, as the clang-format major version that
# the tree is formatted with lays it out. Another major version lays some code out
# otherwise, so with one, or with none, the check skips (exit 77), saying why. Given no
# file, it fails: a list that came out empty checks nothing.
#
#   format_test.sh CLANG_FORMAT|NAME-NOTFOUND MAJOR_VERSION FILE...
set -eu -o pipefail

clang_format=$1 major=$2
shift 2
if [ $# -eq 0 ]; then
  echo "format: no source given to check: the C and C++ sources of app/, gzip/, tests/, fuzz/ and bench/ were expected" >&2
  exit 1
fi
# CMake passes what find_program left where it found none.
if [[ $clang_format == *-NOTFOUND ]]; then
  echo "format: skipped: no clang-format is installed; the tree is laid out by clang-format $major"
  exit 77
fi
version=$("$clang_format" --version)
if [[ ! $version =~ version\ ([0-9]+)\. ]]; then
  echo "format: no version in \"$version\"" >&2
  exit 1
fi
if [ "${BASH_REMATCH[1]}" != "$major" ]; then
  echo "format: skipped: $clang_format is version ${BASH_REMATCH[1]}; the tree is laid out by clang-format $major"
  exit 77
fi
# Standard input closed: clang-format never reads a stream in place of the files.
"$clang_format" --dry-run -Werror -- "$@" </dev/null
echo "format: $# files as clang-format $major lays them out"
