#!/usr/bin/env bash
# The self-test of checks/buildinfo_test.sh, on copies of a release and of the release
# root ROOT that built it: the release itself passes; a record that lists another
# version of CMake than the one installed, one without wixl, one that lists a package
# the root does not have, one with another SOURCE_DATE_EPOCH or another Date of a
# suite, a root whose CMake is at a version the archive does not serve (and the record
# with it), a release whose SBOM names another zlib than the record, and one whose
# Windows notices do, each fail.
#
#   buildinfo_selftest.sh DIST ROOT
set -eu -o pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib/selftest.sh"
dist=$(cd "$1" && pwd)
root=$2
check=$here/../buildinfo_test.sh
version=$(dpkg-parsechangelog -l "$here/../../packaging/changelog" -S Version)
record=gzpeek_${version}_$(dpkg --print-architecture).buildinfo

# copy NAME: $work/NAME, a copy of the release (linked_copy).
copy() {
  linked_copy "$dist" "$work/$1"
}
before=$(tree_digest "$dist")
root_before=$(stat -c %Y "$root/var/lib/dpkg/status")

copy right
expect_pass "the release" "$check" "$work/right" "$root"
copy cmake
sed -i 's/^ cmake (= \([^)]*\))/ cmake (= \1+1)/' "$work/cmake/$record"
cmake_version=$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f '${Version}' cmake)
expect_fail "another CMake than the one installed" "it lists no cmake $cmake_version, which the root has installed" \
  "$check" "$work/cmake" "$root"
copy no-wixl
sed -i '/^ wixl (= /d' "$work/no-wixl/$record"
wixl_version=$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f '${Version}' wixl)
expect_fail "a record without wixl" "it lists no wixl $wixl_version" \
  "$check" "$work/no-wixl" "$root"
copy extra
sed -i '/^Installed-Build-Depends:$/a\ gzpeek-nothing (= 1),' "$work/extra/$record"
expect_fail "a record that lists a package the root lacks" "it lists gzpeek-nothing 1, which the root does not have" \
  "$check" "$work/extra" "$root"
copy epoch
sed -i 's/^ SOURCE_DATE_EPOCH="\([0-9]*\)"/ SOURCE_DATE_EPOCH="1\1"/' "$work/epoch/$record"
expect_fail "another SOURCE_DATE_EPOCH" "does not give the tarball's SOURCE_DATE_EPOCH" "$check" "$work/epoch" "$root"
copy dates
sed -i '/^X-Archive-Dates:$/{n; s/ [0-9][0-9]:/ 00:/}' "$work/dates/$record"
expect_fail "another Date of a suite" "its X-Archive-Dates are not the root's" "$check" "$work/dates" "$root"
# A root whose dpkg claims a CMake that no archive serves, linked to the real one but
# for its status file, and the record listing it: only the archive says it is wrong.
cp -al "$root" "$work/root"
awk -v v="$cmake_version" 'BEGIN { RS = ""; ORS = "\n\n" } /^Package: cmake\n/ { sub("\nVersion: " v "\n", "\nVersion: " v "+1\n") } { print }' \
  "$root/var/lib/dpkg/status" >"$work/status"
mv "$work/status" "$work/root/var/lib/dpkg/status"
copy unserved
sed -i 's/^ cmake (= \([^)]*\))/ cmake (= \1+1)/' "$work/unserved/$record"
expect_fail "a version that the archive does not serve" "it lists cmake ${cmake_version}+1, which the archive does not serve" \
  "$check" "$work/unserved" "$work/root"
copy sbom
sbom=gzpeek-$version-win64.zip.cdx.json
jq '(.components[] | select(.name == "zlib") | .version) |= "1.2.11"' "$dist/$sbom" >"$work/sbom.json"
mv "$work/sbom.json" "$work/sbom/$sbom"
expect_fail "an SBOM naming another zlib" "names libz-mingw-w64-dev 1.2.11, which the record does not list" "$check" "$work/sbom" "$root"
copy unreadable-sbom
# A file of its own in the copy's place: the copy's files are the release's (linked).
printf '{"components": [' >"$work/sbom.json"
mv "$work/sbom.json" "$work/unreadable-sbom/$sbom"
expect_fail "an SBOM that jq cannot read" "jq cannot read $sbom" "$check" "$work/unreadable-sbom" "$root"
copy bare-sbom
jq 'del(.components[].properties)' "$dist/$sbom" >"$work/sbom.json"
mv "$work/sbom.json" "$work/bare-sbom/$sbom"
expect_fail "an SBOM that names no Debian package" "$sbom names no library with its Debian package" "$check" "$work/bare-sbom" "$root"
copy notices
top=gzpeek-$version-win32
detach "$work/notices/$top.zip"
(cd "$work" && unzip -q "notices/$top.zip" "$top/THIRD-PARTY-NOTICES.txt" &&
  sed -i 's/^\(zlib, from libz-mingw-w64-dev\) .*/\1 1.2.11\r/' "$top/THIRD-PARTY-NOTICES.txt" &&
  zip -q "notices/$top.zip" "$top/THIRD-PARTY-NOTICES.txt")
expect_fail "Windows notices naming another zlib" "the notices of $top.zip names libz-mingw-w64-dev 1.2.11" "$check" "$work/notices" "$root"
after=$(tree_digest "$dist")
[ "$after" = "$before" ] ||
  { echo "selftest: a stand-in changed the release itself"; exit 1; }
root_after=$(stat -c %Y "$root/var/lib/dpkg/status")
[ "$root_after" = "$root_before" ] ||
  { echo "selftest: a stand-in changed the release root"; exit 1; }
selftest_done buildinfo
