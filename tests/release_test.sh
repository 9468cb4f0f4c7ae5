#!/usr/bin/env bash
# Releases are reproducible and the source tarball stands on its own: makes a release
# from a copy of these sources, unpacks its source tarball at another path (with a
# umask of 077), builds and runs the quick start there, makes a second release from
# it and checks that both dist/ folders hold the same bytes. Then builds the tarball
# as a distribution's packager would (tests/packager_test.sh).
#
#   release_test.sh
set -eu -o pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "release test: $*" >&2
  exit 1
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# First: a copy of the sources, outside any git checkout, stamped as the checkout is.
first="$scratch/one"
mkdir "$first"
scripts/source-files.sh | xargs -0 cp --parents -t "$first"
scripts/source-date-epoch.sh >"$first/SOURCE_DATE_EPOCH"
"$first/scripts/release.sh" >"$scratch/one.log" 2>&1 || { cat "$scratch/one.log"; fail "first release failed"; }

# Second: the tarball of the first, elsewhere and later, with a tight umask.
second="$scratch/somewhere/else"
mkdir -p "$second"
tarball=$(cd "$first/dist" && ls gzpeek-*.tar.gz)
(umask 077 && tar -xzf "$first/dist/$tarball" -C "$second")
top="$second/${tarball%.tar.gz}"
[ -f "$top/SOURCE_DATE_EPOCH" ] || fail "the tarball has no SOURCE_DATE_EPOCH"
[ ! -e "$top/.git" ] || fail "the tarball holds .git"
(cd "$top" && scripts/run-example.sh) >"$scratch/example" || fail "the quick start fails in the tarball"
grep -q '^Data: "Hello from gzpeek' "$scratch/example" || fail "the quick start showed: $(cat "$scratch/example")"
"$top/scripts/release.sh" >"$scratch/two.log" 2>&1 || { cat "$scratch/two.log"; fail "second release failed"; }

# The files a release holds, and no others: the static Linux gzpeek is not released.
version=${tarball#gzpeek-}
version=${version%.tar.gz}
deb=gzpeek_${version}_$(dpkg --print-architecture).deb
# Both lists in byte order: the caller's locale may collate otherwise.
expected=$(printf '%s\n' SHA256SUMS "gzpeek-$version-win32.zip" "gzpeek-$version-win64.zip" \
  "gzpeek-$version-win32.msi" "gzpeek-$version-win64.msi" \
  "gzpeek-$version.tar.gz" "$deb" | LC_ALL=C sort)
held=$(cd "$first/dist" && printf '%s\n' * | LC_ALL=C sort)
[ "$held" = "$expected" ] || fail "dist/ holds $(tr '\n' ' ' <<<"$held"), not $(tr '\n' ' ' <<<"$expected")"
# Each installer holds exactly the files of its architecture's zip.
for system in win32 win64; do
  unzip -q "$first/dist/gzpeek-$version-$system.zip" -d "$scratch/zip-$system"
  [ -s "$scratch/zip-$system/gzpeek-$version-$system/THIRD-PARTY-NOTICES.txt" ] ||
    fail "the $system zip has no THIRD-PARTY-NOTICES.txt"
  msiextract -C "$scratch/msi-$system" "$first/dist/gzpeek-$version-$system.msi" >/dev/null
  # msiextract lays the files out under the folders the package names.
  from_msi=$(find "$scratch/msi-$system" -type f -path '*/gzpeek/*')
  [ "$(wc -l <<<"$from_msi")" -eq 4 ] || fail "the $system MSI holds $(tr '\n' ' ' <<<"$from_msi")"
  while IFS= read -r file; do
    cmp "$file" "$scratch/zip-$system/gzpeek-$version-$system/$(basename "$file")" ||
      fail "$(basename "$file") differs between the $system MSI and zip"
  done <<<"$from_msi"
done
dpkg-deb -x "$first/dist/$deb" "$scratch/deb"
tests/example_test.sh "$scratch/deb/usr/bin/gzpeek" >/dev/null || fail "the released .deb's gzpeek fails"

# Same bytes, the checksums last.
for name in $expected; do
  [ "$name" = SHA256SUMS ] && continue
  cmp "$first/dist/$name" "$top/dist/$name" || fail "$name differs between the two releases"
done
cmp "$first/dist/SHA256SUMS" "$top/dist/SHA256SUMS" || fail "SHA256SUMS differs"
(cd "$top/dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match"
echo "release test: $(tr '\n' ' ' <<<"$expected"): the same bytes from both builds"

# What a distribution's packager does with the tarball: plain CMake, no preset.
tests/packager_test.sh "$first/dist/$tarball"
