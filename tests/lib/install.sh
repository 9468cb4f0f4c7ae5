# shellcheck shell=bash
# Sourced by the install and package tests.
#
#   installed_files linux|windows
#     Prints the files that an install puts under its prefix, one a line: the one list
#     that every install check holds an install to.
#
#   holds_installed_files linux|windows DIR
#     Succeeds when DIR holds exactly the files that installed_files names; otherwise
#     prints "WHAT IT HOLDS not WHAT IT SHOULD" and fails.
#
#   install_tree BUILD_DIR PREFIX SCRATCH_DIR [--strip]
#     Installs BUILD_DIR under PREFIX (and $DESTDIR, if set) as `cmake --install` does,
#     stripped with --strip as CPack strips, but through a copy of the build's install
#     script in SCRATCH_DIR: the original writes BUILD_DIR/install_manifest.txt, the
#     record of the user's own install, which a test must leave as it found it.

installed_files() {
  case "$1" in
  linux)
    printf '%s\n' bin/gzpeek share/man/man1/gzpeek.1.gz share/doc/gzpeek/README.md \
      share/doc/gzpeek/copyright share/doc/gzpeek/changelog.gz
    ;;
  windows)
    # As Windows console tools ship: everything in the top folder.
    printf '%s\n' gzpeek.exe README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt
    ;;
  *)
    echo "installed_files: linux or windows, not $1" >&2
    return 1
    ;;
  esac
}

holds_installed_files() {
  local held expected
  held=$(cd "$2" && find . -type f -printf '%P\n' | LC_ALL=C sort)
  expected=$(installed_files "$1" | LC_ALL=C sort)
  [ "$held" = "$expected" ] && return 0
  echo "$(tr '\n' ' ' <<<"$held")not $(tr '\n' ' ' <<<"$expected")"
  return 1
}

install_tree() {
  local build=$1 prefix=$2 scratch=$3 strip=()
  [ "${4:-}" = --strip ] && strip=(-DCMAKE_INSTALL_DO_STRIP=1)
  mkdir -p "$scratch"
  # The manifest's folder, as a quoted CMake argument; the paths come in through the
  # environment, so that no character of theirs is read as a pattern.
  local quoted=$scratch
  quoted=${quoted//\\/\\\\}
  quoted=${quoted//\"/\\\"}
  quoted=${quoted//\$/\\\$}
  manifest_dir=$quoted awk '
    index($0, "file(WRITE \"") == 1 && index($0, "/${CMAKE_INSTALL_MANIFEST}\"") {
      print "file(WRITE \"" ENVIRON["manifest_dir"] "/${CMAKE_INSTALL_MANIFEST}\""
      moved = 1
      next
    }
    { print }
    END { exit !moved }' "$build/cmake_install.cmake" >"$scratch/cmake_install.cmake" || {
    echo "install_tree: no manifest line in $build/cmake_install.cmake" >&2
    return 1
  }
  cmake "-DCMAKE_INSTALL_PREFIX=$prefix" "${strip[@]}" -P "$scratch/cmake_install.cmake"
}
