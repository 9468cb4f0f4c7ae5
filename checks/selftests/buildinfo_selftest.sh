#!/usr/bin/env bash
# The self-test of checks/buildinfo_test.sh, on copies of a release: the release itself
# passes; a record that lists another version of CMake than the one installed, one
# without wixl, one with another SOURCE_DATE_EPOCH, a release whose SBOM names another
# zlib than the record, and one whose Windows notices do, each fail.
#
#   buildinfo_selftest.sh DIST
set -eu -o pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib/selftest.sh"
dist=$(cd "$1" && pwd)
check=$here/../buildinfo_test.sh
version=$(dpkg-parsechangelog -l "$here/../../packaging/changelog" -S Version)
record=gzpeek_${version}_$(dpkg --print-architecture).buildinfo

# copy NAME: $work/NAME, a copy of the release (linked_copy).
copy() {
  linked_copy "$dist" "$work/$1"
}
before=$(tree_digest "$dist")

copy right
expect_pass "the release" "$check" "$work/right"
copy cmake
sed -i 's/^ cmake (= \([^)]*\))/ cmake (= \1+1)/' "$work/cmake/$record"
cmake_version=$(dpkg-query -W -f '${Version}' cmake)
expect_fail "another CMake than the one installed" "where $cmake_version is installed" "$check" "$work/cmake"
copy no-wixl
sed -i '/^ wixl (= /d' "$work/no-wixl/$record"
expect_fail "a record without wixl" "it lists no wixl" "$check" "$work/no-wixl"
copy epoch
sed -i 's/^ SOURCE_DATE_EPOCH="\([0-9]*\)"/ SOURCE_DATE_EPOCH="1\1"/' "$work/epoch/$record"
expect_fail "another SOURCE_DATE_EPOCH" "does not give the tarball's SOURCE_DATE_EPOCH" "$check" "$work/epoch"
copy sbom
sbom=gzpeek-$version-win64.zip.cdx.json
jq '(.components[] | select(.name == "zlib") | .version) |= "1.2.11"' "$dist/$sbom" >"$work/sbom.json"
mv "$work/sbom.json" "$work/sbom/$sbom"
expect_fail "an SBOM naming another zlib" "names libz-mingw-w64-dev 1.2.11, which the record does not list" "$check" "$work/sbom"
copy unreadable-sbom
# A file of its own in the copy's place: the copy's files are the release's (linked).
printf '{"components": [' >"$work/sbom.json"
mv "$work/sbom.json" "$work/unreadable-sbom/$sbom"
expect_fail "an SBOM that jq cannot read" "jq cannot read $sbom" "$check" "$work/unreadable-sbom"
copy bare-sbom
jq 'del(.components[].properties)' "$dist/$sbom" >"$work/sbom.json"
mv "$work/sbom.json" "$work/bare-sbom/$sbom"
expect_fail "an SBOM that names no Debian package" "$sbom names no library with its Debian package" "$check" "$work/bare-sbom"
copy notices
top=gzpeek-$version-win32
detach "$work/notices/$top.zip"
(cd "$work" && unzip -q "notices/$top.zip" "$top/THIRD-PARTY-NOTICES.txt" &&
  sed -i 's/^\(zlib, from libz-mingw-w64-dev\) .*/\1 1.2.11\r/' "$top/THIRD-PARTY-NOTICES.txt" &&
  zip -q "notices/$top.zip" "$top/THIRD-PARTY-NOTICES.txt")
expect_fail "Windows notices naming another zlib" "the notices of $top.zip names libz-mingw-w64-dev 1.2.11" "$check" "$work/notices"
after=$(tree_digest "$dist")
[ "$after" = "$before" ] ||
  { echo "selftest: a stand-in changed the release itself"; exit 1; }
selftest_done buildinfo
