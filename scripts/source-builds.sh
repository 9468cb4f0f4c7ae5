#!/usr/bin/env bash
# The README's build from source, word for word, in minimal roots of other Debian
# releases: Debian 11 (CMake 3.18, GCC 10, Clang 11, GoogleTest 1.10) and Debian 13
# (CMake 3.31, GCC 14, Clang 19, GoogleTest 1.16), each with its -updates and
# -security suites, from the archive this machine's apt uses. In each root, which
# mounts /proc and nothing else, as a bare build root has:
#   1. with only the README's packages "to build gzpeek": its build commands; configure
#      must say in one line that the tests are not built, and its ctest line must fail;
#   2. with its packages "for the tests too" and Clang: its build, ctest and install
#      commands with g++ (Release, then Debug) and with CXX=clang++ (Release), warnings
#      as errors; the installed gzpeek on the bundled example; its uninstall command.
# The plain configure registers the tests of the program alone, as a packager's build
# does: no checks of the tree, no 4 GiB case.
#
#   scripts/source-builds.sh [RELEASE...]     (default: bullseye trixie)
#
# Roots are kept between runs in /var/cache/gzpeek/roots (GZPEEK_ROOTS_CACHE), one
# use at a time, and made anew when their packages change. Needs root; without it,
# skips in one line. A release the archive no longer serves is said in one line and
# named in the summary. The summary's last line gives each root's CMake, compilers
# and GoogleTest; it also goes to GZPEEK_LEG_RESULT, where set.
set -eu -o pipefail
cd "$(dirname "$0")/.."
. scripts/lib/roots.sh
. checks/lib/data-line.sh
. checks/lib/skips.sh

releases=("$@")
[ ${#releases[@]} -gt 0 ] || releases=(bullseye trixie)
say() {
  echo "source builds: $*"
}
result() {
  say "$*"
  if [ -n "${GZPEEK_LEG_RESULT:-}" ]; then echo "$*" >"$GZPEEK_LEG_RESULT"; fi
}
if [ "$EUID" -ne 0 ]; then
  skipped source-builds "making and entering a build root needs root"
  result "skipped: making and entering a build root needs root"
  exit 0
fi
require_purposes source-builds
cache=$(roots_cache)

debian_archives
build_packages=() test_packages=()
packages_into build_packages build
packages_into test_packages build-tests build-clang

# The README's commands: its build block, and its uninstall command.
# Its comments go: a line runs inside an if below.
readme_block=$(awk '/^## Building from source/ { section = 1 } section && /^```sh$/ { inside = 1; next }
  inside && /^```$/ { exit } inside' README.md | sed -E 's/[[:space:]]+#.*$//')
uninstall_command=$(grep -o 'cmake --build build --target uninstall' README.md | head -n 1)
if [ -z "$readme_block" ] || [ -z "$uninstall_command" ]; then
  say "README.md has no build block or uninstall command" >&2
  exit 1
fi
# The block with warnings as errors on its configure line, and BUILD_TYPE for Release.
block_for() {
  sed -E '1s/$/ -DGZPEEK_WARNINGS_AS_ERRORS=ON/; 1s/-DCMAKE_BUILD_TYPE=Release/-DCMAKE_BUILD_TYPE='"$1"'/' <<<"$readme_block"
}

# make_root DIR RELEASE PACKAGE...: a copy of the release's bare root with the
# packages, without what they merely recommend: the README's lists must be enough on
# their own.
make_root() {
  local dir=$1 release=$2
  shift 2
  # shellcheck disable=SC2310 # apt_in_root: it says what failed and returns apt's status; copy_bare_root: each of its steps has its own failure path
  copy_bare_root "$release" "$dir.new" &&
    apt_in_root "$dir.new" "$release" install --no-install-recommends "$@" &&
    apt_in_root "$dir.new" "$release" clean || return 1
  rm -rf "$dir" && mv "$dir.new" "$dir"
}

# build_in ROOT NAME SCRIPT: copies the sources to /build/NAME in ROOT and runs SCRIPT
# there with bash; its output in the leg's log, and the skips of its ctest recorded as
# source-builds-RELEASE-NAME:TEST.
build_in() {
  local root=$1 name=$2 script=$3 log release
  release=$(basename "$(dirname "$root")")
  rm -rf "$root/build/$name"
  mkdir -p "$root/build/$name"
  scripts/lib/source-files.sh | xargs -0 cp --parents -t "$root/build/$name"
  echo "-- $name:"
  log=$(mktemp)
  in_root "$root" bash -euo pipefail -c "cd /build/$name && $script" 2>&1 | tee "$log"
  ctest_skips "source-builds-$release-$name" "$log"
  rm -f "$log"
}

# one_release RELEASE: every step in that release's roots; prints the root's versions last.
one_release() {
  local release=$1
  local dir=$cache/$release key_base key_full
  # "bare": the build roots are copies of the bare root (scripts/lib/roots.sh).
  key_base=$(printf '%s\n' "$release" "$archive" "$security" bare --no-install-recommends "${build_packages[*]}" |
    sha256sum | cut -c1-16)
  key_full=$(printf '%s\n' "$key_base" "${test_packages[*]}" | sha256sum | cut -c1-16)
  # Bounded as the release root's look at the archive is: a mute archive is no hang,
  # and no archive that has dropped the release either (wget's 8: the server said no).
  local served=0
  wget -q --timeout=30 --tries=1 --spider "${archive%/}/dists/$release/InRelease" || served=$?
  if [ "$served" -eq 8 ]; then
    say "the archive at $archive no longer serves $release: its root is not made"
    echo "VERSIONS $release: not served by the archive"
    return 0
  elif [ "$served" -ne 0 ]; then
    say "the archive at $archive did not answer within 30 s, or cannot be reached (wget's status $served)" >&2
    return 1
  fi
  (
    flock 9
    # Whatever ends this, no /proc stays mounted in a root: a later copy of the root
    # would copy the machine's /proc with it.
    trap 'for root in "$dir"/base* "$dir"/full*; do leave_root "$root"; done' EXIT
    # The root with only the build's packages, and a copy with the tests' too. A run
    # that did not end cleanly leaves the copy to be made again.
    local made
    made=$(root_key "$dir/base")
    if [ "$made" != "$key_base" ]; then
      say "making the $release root (debootstrap, then apt)"
      rm -rf "$dir/full"
      make_root "$dir/base" "$release" "${build_packages[@]}"
      echo "$key_base" >"$dir/base/.gzpeek-key"
    fi
    made=$(root_key "$dir/full")
    if [ "$made" != "$key_full" ]; then
      rm -rf "$dir/full" "$dir/full.new"
      leave_root "$dir/base"
      cp -ax "$dir/base" "$dir/full.new"  # -x: nothing mounted in it, should a mount be left
      apt_in_root "$dir/full.new" "$release" install --no-install-recommends "${test_packages[@]}"
      apt_in_root "$dir/full.new" "$release" clean
      mv "$dir/full.new" "$dir/full"
    fi
    rm -f "$dir/full/.gzpeek-key"

    # 1. Without GoogleTest: the block's configure and build lines, then its ctest line.
    local release_block debug_block lines
    release_block=$(block_for Release)
    debug_block=$(block_for Debug)
    mapfile -t lines <<<"$release_block"
    build_in "$dir/base" without-gtest "${lines[0]} >configure.log 2>&1 || { cat configure.log; exit 1; }
      cat configure.log
      ${lines[1]}
      [ \"\$(grep -c 'gzpeek: the tests are not built: GoogleTest was not found' configure.log)\" -eq 1 ] ||
        { echo 'configure did not say once that the tests are not built'; exit 1; }
      if ${lines[2]}; then echo 'the ctest line passed without tests'; exit 1; fi
      echo '-- without GoogleTest: built, said so once, and the ctest line failed'"
    rm -rf "$dir/base/build"
    leave_root "$dir/base"

    # 2. With the tests, each compiler, and the install.
    build_in "$dir/full" gcc-release "$release_block"
    build_in "$dir/full" gcc-debug "$debug_block"
    build_in "$dir/full" clang-release "CXX=clang++ $release_block"
    in_root "$dir/full" bash -euo pipefail -c "cd /build/clang-release/examples && gzpeek" >"$dir/example.out"
    # shellcheck disable=SC2310 # data_line is one && chain
    data_line examples/input.txt | cmp -s - "$dir/example.out" ||
      { say "the installed gzpeek showed: $(<"$dir/example.out")" >&2; exit 1; }
    in_root "$dir/full" bash -euo pipefail -c "cd /build/clang-release && $uninstall_command"
    for file in bin/gzpeek share/man/man1/gzpeek.1.gz share/doc/gzpeek; do
      [ ! -e "$dir/full/usr/local/$file" ] || { say "uninstalling left /usr/local/$file in the $release root" >&2; exit 1; }
    done
    echo "-- installed gzpeek on the example, then uninstalled: nothing left in /usr/local"
    rm -rf "$dir/full/build"
    local root_versions
    # shellcheck disable=SC2016 # the root's own bash expands it
    root_versions=$(in_root "$dir/full" bash -c '
      . /etc/os-release
      printf "Debian %s, CMake %s, GCC %s, Clang %s, GoogleTest %s" "$VERSION_ID" \
        "$(cmake --version | sed -n "s/^cmake version //p")" "$(g++ -dumpfullversion)" \
        "$(clang++ --version | sed -n "s/.*clang version \([0-9.]*\).*/\1/p")" \
        "$(dpkg-query -W -f "\${Version}" libgtest-dev | sed "s/-.*//")"')
    printf 'VERSIONS %s: %s\n' "$release" "$root_versions"
    leave_root "$dir/full"
    echo "$key_full" >"$dir/full/.gzpeek-key"
  ) 9>"$dir.lock"
}

# Both releases at once, each with its output apart; each one's steps stop at the first
# that fails (a job of its own: set -e does not reach into a function an if calls).
declare -A pid_of log_of
for release in "${releases[@]}"; do
  mkdir -p "$cache/$release"
  log_of[$release]=$(mktemp)
  one_release "$release" >"${log_of[$release]}" 2>&1 &
  pid_of[$release]=$!
done
status=0 versions=()
for release in "${releases[@]}"; do
  if wait "${pid_of[$release]}"; then
    grep -v '^VERSIONS ' "${log_of[$release]}"
    versions+=("$(sed -n 's/^VERSIONS [^:]*: //p' "${log_of[$release]}")")
  else
    cat "${log_of[$release]}"
    say "the $release root failed"
    status=1
  fi
  rm -f "${log_of[$release]}"
done
[ "$status" -eq 0 ] || exit 1
joined=$(printf '%s; ' "${versions[@]}")
result "${joined%; }"
