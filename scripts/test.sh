#!/usr/bin/env bash
# The test command: installs what is missing (as root), then runs every leg once, each
# a workflow preset or a script (CONTRIBUTING.md says what each proves), and ends with
# one line per leg with its time.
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

# Every preset builds and tests on every core.
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs CTEST_PARALLEL_LEVEL=$jobs

summary=()
# leg TITLE RESULT COMMAND...: runs one leg, which stops the run if it fails, and
# keeps RESULT with the leg's time for the summary.
leg() {
  local title=$1 result=$2 start=$SECONDS
  shift 2
  echo "== $title"
  "$@"
  local took=$((SECONDS - start))
  summary+=("$(printf '%3dm%02ds  %s: %s' $((took / 60)) $((took % 60)) "$title" "$result")")
}
workflow() {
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

# A checkout may lie anywhere: a path that a script put into a pattern or a shell
# string unescaped breaks there, or makes a check pass without checking. So static
# analysis and the native suite run from a copy under such a folder, and only there.
awkward_name="gz peek [1]+x'q"
awkward="$PWD/build/awkward/$awkward_name"
rm -rf "$PWD/build/awkward"
mkdir -p "$awkward"
scripts/lib/source-files.sh | xargs -0 cp --parents -t "$awkward"
in_awkward_copy() {
  (cd "$awkward" && "$@")
}
native_suite_and_quick_start() {
  workflow dev && scripts/run-example.sh
}
leg "static analysis (clang-tidy, shellcheck), from a folder named \"$awkward_name\"" \
  "no findings" in_awkward_copy scripts/lint.sh
leg "native suite (Debug, warnings as errors; the 4 GiB case alone) and quick start, from there" \
  passed in_awkward_copy native_suite_and_quick_start
leg "the .deb's build (Debian's hardening flags), its end-to-end cases again under valgrind, the .deb linted" \
  passed workflow dist
leg "AddressSanitizer and UndefinedBehaviorSanitizer build" passed workflow asan
locale_dir=$(utf8_locale)
release_checks() {
  LOCPATH=$locale_dir LC_ALL=en_US.UTF-8 packaging/checks/release_test.sh
}
leg "two releases compared, reprotest's rebuild, a packager's builds of the tarball, under en_US.UTF-8" \
  "reproducible, under reprotest's variations too" release_checks
leg "short fuzzing runs, 60 s per target" "no findings" scripts/fuzz.sh 60

if [ "$skip_ports" != 1 ]; then
  leg "32-bit x86 Linux build, run natively" passed workflow linux-i386
  leg "32-bit x86 Linux build with AddressSanitizer and UndefinedBehaviorSanitizer" passed \
    workflow linux-i386-asan
  leg "aarch64 Linux build, tests under qemu-aarch64" passed workflow linux-arm64
  leg "32-bit ARM (armhf) Linux build, tests under qemu-arm" passed workflow linux-armhf
  leg "big-endian s390x Linux build, tests under qemu-s390x" passed workflow linux-s390x
else
  summary+=("  NOT RUN  i386, aarch64, armhf and s390x suites (GZPEEK_SKIP_LINUX_PORTS=1)")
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
  leg "32-bit Windows build (MinGW-w64), tests under Wine" passed workflow windows
  leg "64-bit Windows build (MinGW-w64), tests under Wine's 64-bit side" passed workflow windows64
else
  summary+=("  NOT RUN  Windows suites (GZPEEK_SKIP_WINDOWS=1)")
fi

echo
printf '%s\n' "${summary[@]}"
echo "every leg passed; the test command took $((SECONDS / 60))m$(printf "%02d" $((SECONDS % 60)))s"
