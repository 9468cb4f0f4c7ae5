# shellcheck shell=bash
# Sourced by the self-tests of the checks (checks/selftests/): each runs its check
# against a stand-in that is right, then against stand-ins that are each wrong in one
# way the check exists to catch, and fails unless the check judged every one of them
# as it should.
#
#   work
#     A scratch folder for the stand-ins, removed when the self-test ends.
#   expect_pass WHAT COMMAND...
#     Runs COMMAND (the check on a right stand-in); it must succeed.
#   expect_pass_or_skip WHAT COMMAND...
#     As expect_pass, but where COMMAND exits 77 (the check cannot run here), the
#     self-test skips with it: shows its output and exits 77.
#   expect_fail WHAT CAUGHT COMMAND...
#     Runs COMMAND (the check on a wrong stand-in); it must fail, and its output must
#     hold CAUGHT (a fixed string): the check names what it caught.
#   linked_copy FROM TO
#     TO, a copy of the folder FROM whose files are linked to FROM's where the file
#     system allows: a stand-in made from it changes a file only by writing a new one
#     in its place, or after detach.
#   detach FILE
#     FILE, a file of its own, no longer linked to another's.
#   tree_digest DIR
#     Prints the digest of every file under DIR: equal before and after, a self-test
#     left DIR as it was.
#   selftest_done NAME
#     Prints the summary line and exits 1 if any stand-in was misjudged.
#   stand_in_gzpeek PATH lf|crlf [BODY]
#     Writes a stand-in gzpeek to PATH: a script that prints the line for the
#     input.txt.gz of its working folder as BODY builds it from the pieces label,
#     data (the file decoded by gzip itself) and close ("label; data; close", the
#     right line, unless given), each newline as lf or crlf (Windows' text mode)
#     writes it.
#   stand_in_build BUILD TREE
#     Configures in BUILD a stand-in build tree of gzpeek 1.0.0: a CMake project whose
#     install (component gzpeek) puts in place what the folder TREE holds when it
#     installs, and whose CPack makes gzpeek-1.0.0-win32.zip of it. With a file
#     .touch-manifest in TREE, its install also writes the user's install record.

# What a check skips or reruns on a stand-in is none of the leg's (checks/lib/skips.sh):
# only a self-test that skips as a whole, with its check, counts.
unset GZPEEK_SKIPS GZPEEK_RERUNS
# work is a scratch folder of the self-test's own, removed however it ends.
selftest_cases=0 selftest_misjudged=0
work=$(mktemp -d)
selftest_log=$work/.log
trap 'rm -rf "$work"' EXIT

selftest_misjudge() {
  selftest_misjudged=$((selftest_misjudged + 1))
  echo "selftest: $1"
  sed 's/^/  | /' "$selftest_log"
}

# selftest_pass WHAT SKIP COMMAND...: expect_pass, and with SKIP=skip,
# expect_pass_or_skip.
selftest_pass() {
  local what=$1 skip=$2 status=0
  shift 2
  "$@" >"$selftest_log" 2>&1 || status=$?
  if [ "$skip" = skip ] && [ "$status" -eq 77 ]; then
    cat "$selftest_log"
    echo "selftest: skipped with the check"
    exit 77
  fi
  selftest_cases=$((selftest_cases + 1))
  if [ "$status" -ne 0 ]; then
    selftest_misjudge "$what: the check failed (status $status) on a right stand-in"
  fi
}

expect_pass() {
  selftest_pass "$1" no "${@:2}"
}

expect_pass_or_skip() {
  selftest_pass "$1" skip "${@:2}"
}

expect_fail() {
  local what=$1 caught=$2 status=0
  shift 2
  selftest_cases=$((selftest_cases + 1))
  "$@" >"$selftest_log" 2>&1 || status=$?
  if [ "$status" -eq 0 ]; then
    selftest_misjudge "$what: the check passed a wrong stand-in"
  elif ! grep -qF -- "$caught" "$selftest_log"; then
    selftest_misjudge "$what: the check failed (status $status) without saying \"$caught\""
  fi
}

stand_in_gzpeek() {
  local path=$1 newline='\n'
  [ "$2" = crlf ] && newline='\r\n'
  mkdir -p "$(dirname "$path")"
  cat >"$path" <<STANDIN
#!/bin/sh
label() { printf 'Data: "'; }
data() { gzip -dc input.txt.gz | awk '{ printf "%s$newline", \$0 }'; }
close() { printf '"$newline'; }
${3:-label; data; close}
STANDIN
  chmod +x "$path"
}

stand_in_build() {
  local build=$1 tree=$2
  mkdir -p "$build/project"
  cat >"$build/project/CMakeLists.txt" <<'PROJECT'
cmake_minimum_required(VERSION 3.18)
project(gzpeek VERSION 1.0.0 LANGUAGES NONE)
install(DIRECTORY "${STAND_IN_TREE}/" DESTINATION . COMPONENT gzpeek USE_SOURCE_PERMISSIONS
  PATTERN .touch-manifest EXCLUDE)
install(CODE "if(EXISTS \"${STAND_IN_TREE}/.touch-manifest\")
  file(WRITE \"${CMAKE_BINARY_DIR}/install_manifest.txt\" \"\")
endif()" COMPONENT gzpeek)
set(CPACK_SYSTEM_NAME win32)
set(CPACK_GENERATOR ZIP)
include(CPack)
PROJECT
  cmake -S "$build/project" -B "$build" "-DSTAND_IN_TREE=$tree" >"$build/configure.log" 2>&1 ||
    { cat "$build/configure.log"; return 1; }
}

linked_copy() {
  cp -al "$1" "$2" 2>/dev/null || { rm -rf "$2" && cp -R "$1" "$2"; }
}

detach() {
  cp "$1" "$1.own" && mv "$1.own" "$1"
}

tree_digest() {
  # shellcheck disable=SC2312 # a pipeline: every script that sources this runs with pipefail
  find "$1" -type f -exec sha256sum {} + | LC_ALL=C sort
}

selftest_done() {
  if [ "$selftest_misjudged" -ne 0 ]; then
    echo "selftest $1: $selftest_misjudged of $selftest_cases stand-ins misjudged"
    exit 1
  fi
  echo "selftest $1: all $selftest_cases stand-ins judged as they should be"
}
