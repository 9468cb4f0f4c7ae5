#!/usr/bin/env bash
# The sources keep the layout of .clang-format, as each of the clang-format major
# versions that the tree is kept in (MAJOR_VERSIONS, comma-separated: Debian 12's and
# 13's) lays it out: the code is written so that they agree. Another major version
# may lay some code out otherwise, so with one, or with none, the check skips (exit
# 77), saying why. Given no file, it fails: a list that came out empty checks nothing.
#
#   format_test.sh CLANG_FORMAT|NAME-NOTFOUND MAJOR_VERSIONS FILE...
set -eu -o pipefail

clang_format=$1 majors=$2
shift 2
if [ $# -eq 0 ]; then
  echo "format: no source given to check: the C and C++ sources of app/, gzip/, tests/, fuzz/ and bench/ were expected" >&2
  exit 1
fi
# CMake passes what find_program left where it found none.
if [[ $clang_format == *-NOTFOUND ]]; then
  echo "format: skipped: no clang-format is installed; the tree is laid out by clang-format $majors"
  exit 77
fi
version=$("$clang_format" --version)
if [[ ! $version =~ version\ ([0-9]+)\. ]]; then
  echo "format: no version in \"$version\"" >&2
  exit 1
fi
major=${BASH_REMATCH[1]}
if [[ ,$majors, != *,$major,* ]]; then
  echo "format: skipped: $clang_format is version $major; the tree is laid out by clang-format $majors"
  exit 77
fi
# Standard input closed: clang-format never reads a stream in place of the files.
"$clang_format" --dry-run -Werror -- "$@" </dev/null
echo "format: $# files as clang-format $major lays them out"
