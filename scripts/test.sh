#!/usr/bin/env bash
# Installs missing build dependencies, builds gzpeek and its tests, and runs them all:
# static analysis (clang-tidy, shellcheck); the native suite (gzpeek linked statically)
# with its 4 GiB case alone after it; both again from a folder whose name holds a space,
# brackets, a plus sign and a quote; the suite of the .deb's build, whose end-to-end
# cases run again under valgrind; the suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer; two releases compared byte for byte, reprotest's rebuild
# of the tarball's release and a packager's plain CMake build of the tarball (under the
# en_US.UTF-8 locale); a short run of each fuzzer; the suite on 32-bit x86 Linux (plain
# and sanitized), on aarch64, 32-bit ARM and big-endian s390x (under qemu-user); then the
# 32-bit and 64-bit Windows suites under Wine. Each suite is one workflow preset:
# cmake --workflow --preset NAME.
#
# GZPEEK_SKIP_LINUX_PORTS=1 leaves out the i386, aarch64, armhf and s390x legs, and
# GZPEEK_SKIP_WINDOWS=1 the Windows leg (each with its packages); the last lines then
# say which did not run.
set -eu -o pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh

jobs=$(nproc)
skip_ports=${GZPEEK_SKIP_LINUX_PORTS:-0}
skip_windows=${GZPEEK_SKIP_WINDOWS:-0}

packages=(cmake make g++ zlib1g-dev libgtest-dev valgrind clang clang-format libclang-rt-14-dev
  clang-tidy shellcheck
  gzip groff-base dpkg-dev lintian devscripts
  unzip fakeroot g++-mingw-w64-i686 g++-mingw-w64-x86-64 libz-mingw-w64-dev  # the release leg
  wixl msitools faketime  # the MSIs, built by the release leg and tested on the Windows legs
  locales binutils  # its locale, and readelf for the packager's build
  reprotest diffoscope-minimal disorderfs sudo  # the release's rebuild under variations
  nodejs jq)  # the SBOMs' schema check, with npm's packages, and their link-map check
if [ "$skip_ports" != 1 ]; then
  packages+=(googletest qemu-user
    g++-i686-linux-gnu zlib1g-dev:i386 libgtest-dev:i386 libstdc++6:i386 libasan8:i386 libubsan1:i386
    g++-aarch64-linux-gnu zlib1g-dev:arm64
    g++-arm-linux-gnueabihf zlib1g-dev:armhf
    g++-s390x-linux-gnu)
fi
if [ "$skip_windows" != 1 ]; then
  packages+=(googletest wine wine32:i386 wine64 icoutils)
fi
require_packages "${packages[@]}"
if [ "$skip_ports" != 1 ]; then
  scripts/unpack-s390x-zlib.sh
fi

# Every leg is one workflow preset: configure, build and run its tests, on every core.
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs CTEST_PARALLEL_LEVEL=$jobs
leg() {
  cmake --workflow --preset "$1"
}

# A UTF-8 locale whose collation is not byte order, made in build/ if the system
# lacks it: the release leg runs under it, so that no list there depends on C order.
utf8_locale() {
  local dir=$PWD/build/locale
  if [ ! -d "$dir/en_US.UTF-8" ]; then
    mkdir -p "$dir"
    localedef -i en_US -f UTF-8 "$dir/en_US.UTF-8"
  fi
  local order
  order=$(printf '%s\n' b B a A | LOCPATH=$dir LC_ALL=en_US.UTF-8 sort | tr -d '\n')
  [ "$order" = aAbB ] || { echo "gzpeek: en_US.UTF-8 in $dir sorts as $order" >&2; exit 1; }
  echo "$dir"
}

echo "== static analysis: clang-tidy and shellcheck"
scripts/lint.sh
summary=("clang-tidy and shellcheck: no findings")

echo "== native build (Debug, warnings as errors), then the 4 GiB case alone, and bounded"
leg dev
# A build chroot or container bounds memory below what the 4 GiB case needs: there it
# must skip, saying what bounds it, not be killed.
bounded=$(prlimit --as=$((2 << 30)) ctest --test-dir build/dev -L large-memory -V 2>&1) ||
  { echo "$bounded"; echo "gzpeek: the 4 GiB case fails under a 2 GiB RLIMIT_AS" >&2; exit 1; }
grep -q 'MiB are left by RLIMIT_AS' <<<"$bounded" ||
  { echo "$bounded"; echo "gzpeek: the 4 GiB case did not skip under a 2 GiB RLIMIT_AS" >&2; exit 1; }
echo "the 4 GiB case under a 2 GiB RLIMIT_AS: skipped, saying so"
summary+=("native suite: passed")

# A checkout may lie anywhere: a path that a script put into a pattern or a shell
# string unescaped breaks there, or makes a check pass without checking.
awkward="$PWD/build/awkward/gz peek [1]+x'q"
echo "== static analysis, the native leg and the quick start again, from $awkward"
rm -rf "$PWD/build/awkward"
mkdir -p "$awkward"
scripts/lib/source-files.sh | xargs -0 cp --parents -t "$awkward"
(cd "$awkward" && scripts/lint.sh && leg dev && scripts/run-example.sh)
summary+=("lint, native suite and quick start from a folder named \"gz peek [1]+x'q\": passed")

echo "== the .deb's build (Debian's hardening flags), end-to-end cases again under valgrind, the .deb linted"
leg dist
summary+=("the .deb's build suite, with valgrind, and its .deb: passed")

echo "== AddressSanitizer and UndefinedBehaviorSanitizer build"
leg asan
summary+=("sanitizer suite: passed")

echo "== two releases compared, reprotest's rebuild, a packager's build of the tarball, under en_US.UTF-8"
locale_dir=$(utf8_locale)
LOCPATH=$locale_dir LC_ALL=en_US.UTF-8 packaging/checks/release_test.sh
summary+=("release: reproducible, under reprotest's variations too; packager's builds with clang and gcc: passed (en_US.UTF-8)")

echo "== short fuzzing runs"
scripts/fuzz.sh 60
summary+=("fuzzing, 60 s per target: no findings")

if [ "$skip_ports" != 1 ]; then
  echo "== 32-bit x86 Linux build, run natively"
  leg linux-i386
  echo "== 32-bit x86 Linux build with AddressSanitizer and UndefinedBehaviorSanitizer"
  leg linux-i386-asan
  echo "== aarch64 Linux build, tests under qemu-aarch64"
  leg linux-arm64
  echo "== 32-bit ARM (armhf) Linux build, tests under qemu-arm"
  leg linux-armhf
  echo "== big-endian s390x Linux build, tests under qemu-s390x"
  leg linux-s390x
  summary+=("i386, i386 sanitizer, aarch64, armhf and s390x suites: passed")
else
  summary+=("i386, aarch64, armhf and s390x suites: NOT RUN (GZPEEK_SKIP_LINUX_PORTS=1)")
fi

if [ "$skip_windows" != 1 ]; then
  # Wait for the builds' Wine servers whatever happens, so nothing is left running.
  wait_for_wine() {
    local prefix
    for prefix in build/windows/wine-prefix build/windows64/wine-prefix; do
      WINEPREFIX="$PWD/$prefix" wineserver -w 2>/dev/null || true
    done
  }
  trap wait_for_wine EXIT
  echo "== 32-bit Windows build (MinGW-w64), tests under Wine"
  leg windows
  echo "== 64-bit Windows build (MinGW-w64), tests under Wine's 64-bit side"
  leg windows64
  summary+=("32-bit and 64-bit Windows suites: passed")
else
  summary+=("Windows suites: NOT RUN (GZPEEK_SKIP_WINDOWS=1)")
fi

echo
printf '%s\n' "${summary[@]}"
