#!/usr/bin/env bash
# Builds the package of a configured build tree with CPack, checks its contents and
# metadata, unpacks it and runs the packaged gzpeek on the bundled example.
#
#   package_test.sh DEB BUILD_DIR VERSION SHARED|CXX_RUNTIME_STATIC ARCHITECTURE [LAUNCHER...]
#
# The link mode is how the build linked gzpeek: every library shared, or GCC's C++
# runtime built in with glibc and zlib shared.
#   package_test.sh ZIP BUILD_DIR VERSION win32|win64 LAUNCHER...
set -eu -o pipefail

generator=$1 build=$2 version=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "package: $*" >&2
  exit 1
}

(cd "$build" && cpack -G "$generator" -B "$work/out" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; fail "cpack -G $generator failed"; }

case "$generator" in
DEB)
  linking=$1 architecture=$2
  shift 2
  deb="$work/out/gzpeek_${version}_${architecture}.deb"
  [ -f "$deb" ] || fail "no $deb"
  dpkg-deb -c "$deb" | awk '{print $6}' >"$work/contents"
  for path in ./usr/bin/gzpeek ./usr/share/man/man1/gzpeek.1.gz \
    ./usr/share/doc/gzpeek/copyright ./usr/share/doc/gzpeek/changelog.gz \
    ./usr/share/doc/gzpeek/README.md; do
    grep -qxF "$path" "$work/contents" || fail "$path missing from the .deb"
  done
  ! grep -q '^./usr/share/doc/gzpeek/LICENSE' "$work/contents" ||
    fail "the licence is in the .deb twice: copyright is Debian's place for it"
  [ "$(dpkg-deb -f "$deb" Package)" = gzpeek ] || fail "wrong Package"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version is not $version"
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$architecture" ] || fail "Architecture is not $architecture"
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
  if command -v lintian >/dev/null; then
    lintian --fail-on error "$deb" || fail "lintian reports errors"
  else
    echo "package: lintian not installed, its check left out"
  fi
  dpkg-deb -x "$deb" "$work/root"
  "$here/example_test.sh" "$work/root/usr/bin/gzpeek" "$@"
  ;;
ZIP)
  system=$1
  shift
  zip="$work/out/gzpeek-$version-$system.zip"
  [ -f "$zip" ] || fail "no $zip"
  (cd "$work" && cmake -E tar xf "$zip")
  top="$work/gzpeek-$version-$system"
  # One folder, with what a Windows user looks for in it, every text with CR LF.
  listing=$(cd "$work" && find "gzpeek-$version-$system" | sort)
  expected=$(printf "gzpeek-$version-$system%s\n" "" /LICENSE.txt /README.txt \
    /THIRD-PARTY-NOTICES.txt /gzpeek.exe | sort)
  [ "$listing" = "$expected" ] || fail "the .zip holds $(tr '\n' ' ' <<<"$listing")"
  for text in README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt; do
    [ -s "$top/$text" ] || fail "$text is empty"
    ! grep -q $'[^\r]$\|^$' "$top/$text" || fail "$text has a line that does not end in CR LF"
  done
  grep -q 'cmd' "$top/README.txt" || fail "README.txt does not say how to run it from cmd"
  "$here/example_test.sh" --crlf "$top/gzpeek.exe" "$@"
  ;;
*)
  fail "unknown generator $generator"
  ;;
esac
echo "package: $generator of gzpeek $version checked"
