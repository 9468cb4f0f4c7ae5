#!/usr/bin/env bash
# What a distribution's packager does with the source tarball: unpack it, configure
# with plain CMake (no preset; the build type None, which adds no flags of its own, and
# the prefix) and the distribution's flags in CXXFLAGS and LDFLAGS, as debhelper passes
# them, build, run the tests, install into a staging folder with DESTDIR: with clang++,
# and with g++ and -DGZPEEK_BUILD_TESTS=OFF, which needs only CMake, a C++17 compiler and
# zlib (the dist leg runs the suite built by g++ with these flags). Each must give a
# gzpeek linked the usual way, every library shared, and built with the packager's flags.
#
#   packager_test.sh TARBALL
set -eu -o pipefail

tarball=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/install.sh"
. "$here/lib/skips.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "packager: $*" >&2
  exit 1
}
tar -xzf "$tarball" -C "$work"
source=$work/$(basename "$tarball" .tar.gz)
[ -f "$source/CMakeLists.txt" ] || fail "$tarball has no top folder $(basename "$source")"
# The test command's share of the cores, where it runs this beside other legs.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
# Debian's own, as dpkg-buildflags gives them to a package that asks for every
# hardening feature (CMake has no CPPFLAGS); -z now among them shows that they reached
# the link.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
packager_cppflags=$(dpkg-buildflags --get CPPFLAGS)
packager_cxxflags="$packager_cppflags $(dpkg-buildflags --get CXXFLAGS)"
packager_ldflags=$(dpkg-buildflags --get LDFLAGS)

# packager_build NAME COMPILER [CMAKE_ARGUMENT...]
packager_build() {
  local name=$1 compiler=$2
  shift 2
  local build=$work/build-$name stage=$work/stage-$name
  echo "packager: $name: CXX=$compiler CXXFLAGS=... LDFLAGS=... cmake -S gzpeek -B build -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr $*"
  if ! CXX=$compiler CXXFLAGS=$packager_cxxflags LDFLAGS=$packager_ldflags \
    cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_INSTALL_PREFIX=/usr "$@" >"$work/$name.log" 2>&1 ||
    ! cmake --build "$build" -j "$jobs" >>"$work/$name.log" 2>&1; then
    tail -n 40 "$work/$name.log" >&2
    fail "$name: the build failed"
  fi
  DESTDIR=$stage cmake --install "$build" >>"$work/$name.log" 2>&1 ||
    { tail -n 20 "$work/$name.log" >&2; fail "$name: cmake --install failed"; }
  cp "$build/install_manifest.txt" "$work/$name-manifest"
  if [ -f "$build/CTestTestfile.cmake" ]; then
    # The 4 GiB case runs in a leg of its own, with nothing beside it.
    ctest --test-dir "$build" -j "$jobs" -LE large-memory --no-tests=error --output-on-failure >"$work/$name-ctest.log" 2>&1 ||
      { tail -n 60 "$work/$name-ctest.log" >&2; fail "$name: the tests failed"; }
    grep -E 'tests passed' "$work/$name-ctest.log" | sed "s/^/packager: $name: /"
    ctest_skips "packager-$name" "$work/$name-ctest.log"
    # The tests leave the record of the packager's install as it was.
    cmp -s "$build/install_manifest.txt" "$work/$name-manifest" ||
      fail "$name: the tests rewrote install_manifest.txt"
  fi

  local why
  # shellcheck disable=SC2310 # holds_installed_files: a predicate that says why it fails
  why=$(holds_installed_files linux "$stage/usr") || fail "$name: DESTDIR installed $why"
  # Shared zlib, C++ runtime and C library: a program the distribution's own
  # packages keep up to date.
  local dynamic library
  dynamic=$(readelf -d "$stage/usr/bin/gzpeek")
  for library in libz.so.1 libstdc++.so.6 libc.so.6; do
    [[ $dynamic == *"Shared library: [$library]"* ]] || fail "$name: gzpeek does not load $library"
  done
  # The packager's LDFLAGS reached the link: -z now.
  [[ $dynamic == *"(FLAGS_1)"*"Flags:"*NOW* ]] || fail "$name: gzpeek lacks the packager's -Wl,-z,now"
  "$source/checks/example_test.sh" "$stage/usr/bin/gzpeek" >/dev/null ||
    fail "$name: the installed gzpeek fails the example"
  echo "packager: $name: gzpeek installed under DESTDIR, linked with shared zlib, libstdc++ and glibc, with the packager's flags"
}

packager_build clang clang++
packager_build gcc-without-tests g++ -DGZPEEK_BUILD_TESTS=OFF
