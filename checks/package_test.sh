#!/usr/bin/env bash
# Builds the package of a configured build tree with CPack, checks its contents and
# metadata, unpacks it and runs the packaged gzpeek on the bundled example. The build's
# install_manifest.txt is left as it was: CPack packs a tree installed in this test's
# own folder.
#
#   package_test.sh DEB BUILD_DIR VERSION SHARED|CXX_RUNTIME_STATIC ARCHITECTURE \
#     DEBIAN_FLAGS|OWN_FLAGS [LAUNCHER...]
#
# The link mode is how the build linked gzpeek: every library shared, or GCC's C++
# runtime built in with glibc and zlib shared. DEBIAN_FLAGS says the build took
# dpkg-buildflags' hardening (GZPEEK_DEBIAN_BUILD_FLAGS), OWN_FLAGS that the packager
# chose the flags; checks/deb_test.sh then tries the .deb as its users would.
#   package_test.sh ZIP BUILD_DIR VERSION win32|win64 LAUNCHER...
set -eu -o pipefail

generator=$1 build=$2 version=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/install.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "package: $*" >&2
  exit 1
}

if [ "$generator" = DEB ]; then
  for tool in dpkg-deb dpkg-shlibdeps; do
    command -v "$tool" >/dev/null ||
      { echo "package: skipped: no $tool (package dpkg-dev) to build the .deb with"; exit 77; }
  done
fi

# What CPack installs before it packs, stripped as it strips: DEB packs under /usr.
root=$work/root
packed=$root
[ "$generator" = DEB ] && packed=$root/usr
# shellcheck disable=SC2310 # install_tree: one command, no later step to skip
install_tree "$build" "$packed" --strip >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "installing $build failed"; }
(cd "$build" && cpack -G "$generator" -B "$work/out" -D CPACK_INSTALL_CMAKE_PROJECTS= \
  -D "CPACK_INSTALLED_DIRECTORIES=$root;." >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; fail "cpack -G $generator failed"; }

case "$generator" in
DEB)
  linking=$1 architecture=$2 flags=$3
  shift 3
  deb="$work/out/gzpeek_${version}_${architecture}.deb"
  [ -f "$deb" ] || fail "no $deb"
  contents=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\/usr\//, "", $6); print $6 }' |
    LC_ALL=C sort)
  expected=$(installed_files linux | LC_ALL=C sort)
  [ "$contents" = "$expected" ] ||
    fail "the .deb holds ${contents//$'\n'/ }, not ${expected//$'\n'/ }"
  fields=$(dpkg-deb -f "$deb" Package Version Architecture)
  [[ $'\n'$fields$'\n' == *$'\nPackage: gzpeek\n'* ]] || fail "wrong Package"
  [[ $'\n'$fields$'\n' == *$'\n'"Version: $version"$'\n'* ]] || fail "Version is not $version"
  [[ $'\n'$fields$'\n' == *$'\n'"Architecture: $architecture"$'\n'* ]] || fail "Architecture is not $architecture"
  depends=$(dpkg-deb -f "$deb" Depends)
  [[ "$depends" == *zlib1g* ]] || fail "Depends lacks zlib1g: $depends"
  copyright=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/gzpeek/copyright)
  case "$linking" in
  CXX_RUNTIME_STATIC)
    # GCC's C++ runtime built in: named in copyright instead of Depends.
    [[ "$depends" != *libstdc++* && "$depends" != *libgcc* ]] ||
      fail "Depends names GCC's runtime, which gzpeek should carry: $depends"
    [[ $copyright == *"GCC Runtime Library Exception"* ]] || fail "copyright does not name GCC's runtime"
    ;;
  SHARED)
    # Every library shared: the C++ runtime is a dependency like zlib.
    [[ "$depends" == *libstdc++6* ]] || fail "Depends lacks libstdc++6: $depends"
    [[ $copyright != *"GCC Runtime Library Exception"* ]] ||
      fail "copyright names GCC's runtime, which gzpeek does not carry"
    ;;
  *) fail "unknown link mode $linking" ;;
  esac
  # Debian's manual page is for Debian's users: nothing of the Windows installers.
  manual=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/man/man1/gzpeek.1.gz | zcat)
  ! grep -qiE 'msiexec|\.msi\b|PowerShell' <<<"$manual" || fail "the manual page speaks of Windows installers"
  "$here/deb_test.sh" "$deb" "$architecture" "$flags" "$@"
  ;;
ZIP)
  system=$1
  shift
  zip="$work/out/gzpeek-$version-$system.zip"
  [ -f "$zip" ] || fail "no $zip"
  (cd "$work" && cmake -E tar xf "$zip")
  top="$work/gzpeek-$version-$system"
  # One folder, with what a Windows user looks for in it, every text with CR LF.
  listing=$(cd "$work" && find "gzpeek-$version-$system" | LC_ALL=C sort)
  expected=$( (echo "gzpeek-$version-$system" && installed_files windows |
    sed "s|^|gzpeek-$version-$system/|") | LC_ALL=C sort)
  [ "$listing" = "$expected" ] || fail "the .zip holds ${listing//$'\n'/ }"
  for text in README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt; do
    [ -s "$top/$text" ] || fail "$text is empty"
    ! grep -q $'[^\r]$\|^$' "$top/$text" || fail "$text has a line that does not end in CR LF"
  done
  # What a Windows reader needs, and nothing that only Unix has.
  for word in cmd PowerShell Format-Hex certutil; do
    grep -qw -- "$word" "$top/README.txt" || fail "README.txt says nothing of $word"
  done
  ! grep -qE 'cat -v|od -c|\| *gzip' "$top/README.txt" || fail "README.txt shows commands that Windows lacks"
  "$here/example_test.sh" --crlf "$top/gzpeek.exe" "$@"
  ;;
*)
  fail "unknown generator $generator"
  ;;
esac
echo "package: $generator of gzpeek $version checked"
