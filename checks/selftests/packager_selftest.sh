#!/usr/bin/env bash
# The self-test of checks/packager_test.sh: stand-in source tarballs, each a small C++
# project that builds and installs a gzpeek as the check expects a packager's build to
# (CXXFLAGS and LDFLAGS taken, zlib, libstdc++ and glibc shared, the example's line),
# then each wrong in one way. Needs what the check needs: clang++, g++, dpkg-buildflags.
#
#   packager_selftest.sh
set -eu -o pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
. "$here/../lib/selftest.sh"
. "$here/../lib/install.sh"

# stand_in NAME SED_SCRIPT: $work/NAME/gzpeek-1.0.0.tar.gz, whose CMakeLists.txt is the
# right one changed by SED_SCRIPT.
stand_in() {
  local tree=$work/$1/gzpeek-1.0.0 file
  mkdir -p "$tree/checks" "$tree/examples"
  cp -R "$top/checks/example_test.sh" "$top/checks/lib" "$tree/checks/"
  cp "$top/examples/input.txt" "$top/examples/input.txt.gz" "$tree/examples/"
  mkdir "$tree/files"
  # shellcheck disable=SC2311 # installed_files: one case: it only prints
  installed=$(installed_files linux)
  while read -r file; do
    [ "$file" = bin/gzpeek ] && continue
    mkdir -p "$tree/files/$(dirname "$file")"
    echo "$file" >"$tree/files/$file"
  done <<<"$installed"
  cat >"$tree/gzpeek.cpp" <<'PROGRAM'
#include <zlib.h>

#include <cstdio>
#include <string>

// The example's line, decoded with zlib's gz functions: a stand-in that loads zlib,
// libstdc++ and glibc as gzpeek does.
int main() {
  gzFile file = gzopen("input.txt.gz", "rb");
  std::string data;
  int byte = 0;
  while (file != nullptr && (byte = gzgetc(file)) != -1) data += static_cast<char>(byte);
  if (file != nullptr) gzclose(file);
#ifdef WRONG_LABEL
  std::printf("Data:  \"%s\"\n", data.c_str());
#else
  std::printf("Data: \"%s\"\n", data.c_str());
#endif
  return 0;
}
PROGRAM
  sed "$2" >"$tree/CMakeLists.txt" <<'PROJECT'
cmake_minimum_required(VERSION 3.24)
project(gzpeek LANGUAGES CXX)
find_package(ZLIB REQUIRED)
add_executable(gzpeek gzpeek.cpp)
target_link_libraries(gzpeek PRIVATE ZLIB::ZLIB)
install(TARGETS gzpeek DESTINATION bin)
install(DIRECTORY files/ DESTINATION .)
PROJECT
  if [ -n "$2" ] && cmp -s "$work/right/gzpeek-1.0.0/CMakeLists.txt" "$tree/CMakeLists.txt"; then
    echo "selftest: $1 is no change of the right project"
    exit 1
  fi
  tar -czf "$work/$1/gzpeek-1.0.0.tar.gz" -C "$work/$1" gzpeek-1.0.0
}
check() {
  "$here/../packager_test.sh" "$work/$1/gzpeek-1.0.0.tar.gz"
}

stand_in right ''
expect_pass "a project built as a packager builds it" check right
stand_in static-zlib 's/^find_package(ZLIB REQUIRED)$/set(ZLIB_USE_STATIC_LIBS ON)\n&/'
expect_fail "a gzpeek with zlib built in" "gzpeek does not load libz.so.1" check static-zlib
stand_in own-ldflags 's/^project(gzpeek LANGUAGES CXX)$/&\nset(CMAKE_EXE_LINKER_FLAGS "")/'
expect_fail "a build that drops the packager's LDFLAGS" "lacks the packager's -Wl,-z,now" check own-ldflags
stand_in extra-file 's/^install(DIRECTORY files\/ DESTINATION .)$/&\ninstall(FILES gzpeek.cpp DESTINATION share\/doc\/gzpeek)/'
expect_fail "an install with a file too many" "DESTDIR installed" check extra-file
stand_in label 's/^add_executable(gzpeek gzpeek.cpp)$/&\ntarget_compile_definitions(gzpeek PRIVATE WRONG_LABEL)/'
expect_fail "a gzpeek whose label is off by a space" "the installed gzpeek fails the example" check label
selftest_done packager
