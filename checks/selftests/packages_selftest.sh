#!/usr/bin/env bash
# The self-test of the package checks (deb_test.sh, linux_tarball_test.sh,
# notices_test.sh, sbom_test.sh, installer_swap_test.sh): the release's own packages
# must pass each; packages of it, each planted wrong in one way that its check exists
# to catch, must fail it, the check naming what it caught.
#
#   packages_selftest.sh RELEASE_DIR [PRISTINE_PREFIX]
#
# RELEASE_DIR is the folder that packaging/release.sh ran in: its dist/ and build/.
# With PRISTINE_PREFIX, a 64-bit Wine prefix, installer_swap_test.sh is tried too, on
# a 32-bit MSI that Windows Installer takes for another product.
set -eu -o pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/../.."
. checks/lib/selftest.sh
. packaging/release-presets.sh
first=$(cd "$1" && pwd) pristine=${2:-}
version=$(dpkg-parsechangelog -l packaging/changelog -S Version)
glibc_source=$(cd "$first/dist" && ls glibc-source_*_all.deb)

native=$(dpkg --print-architecture)
other=$(machines --shipped | grep -vx "$native" | head -n 1)
deb=$first/dist/gzpeek_${version}_$native.deb
static=$first/$(static_build "$native")
windows_build=$first/build/$(windows_preset win32)

expect_pass "the release's own .deb" checks/deb_test.sh "$deb" "$native" DEBIAN_FLAGS
expect_fail "a .deb of the wrong architecture" "Architecture is $native, not $other" \
  checks/deb_test.sh "$deb" "$other" DEBIAN_FLAGS
# repack NAME: $work/NAME.deb from $work/deb-NAME, its md5sums made anew.
repack() {
  (cd "$work/deb-$1" && find usr -type f -exec md5sum {} + | LC_ALL=C sort -k 2) \
    >"$work/deb-$1/DEBIAN/md5sums"
  dpkg-deb --root-owner-group -b "$work/deb-$1" "$work/$1.deb" >/dev/null
}
dpkg-deb -R "$deb" "$work/deb-machine"
sed -i "s/^Architecture: .*/Architecture: $other/" "$work/deb-machine/DEBIAN/control"
repack machine
other_machine=$(machine_fact "$other" file)
expect_fail "a .deb whose gzpeek is for another machine" "not for $other_machine" \
  checks/deb_test.sh "$work/machine.deb" "$other" DEBIAN_FLAGS
# A gzpeek whose label is off by a space: the check runs the example before lintian.
dpkg-deb -R "$deb" "$work/deb-label"
cat >"$work/label.c" <<'STANDIN'
#include <stdio.h>
int main(void) {
  FILE* data = popen("gzip -dc input.txt.gz", "r");
  int byte;
  printf("Data:  \"");
  while (data != NULL && (byte = getc(data)) != EOF) putchar(byte);
  printf("\"\n");
  return data != NULL && pclose(data) == 0 ? 0 : 1;
}
STANDIN
gcc -O2 -o "$work/deb-label/usr/bin/gzpeek" "$work/label.c"
repack label
expect_fail "a .deb whose gzpeek writes the label off by a space" "standard output differs" \
  checks/deb_test.sh "$work/label.deb" "$native" DEBIAN_FLAGS

# This machine's tarball with the .deb's gzpeek, which needs the loader, in its place.
machine=$(machine_fact "$native" tarball)
name=gzpeek-$version-linux-$machine
mkdir "$work/tarball"
tar -xzf "$first/dist/$name.tar.gz" -C "$work/tarball"
expect_pass "the release's own tarball" checks/linux_tarball_test.sh "$first/dist/$name.tar.gz" "$machine" \
  "$static" "$first/dist/$glibc_source"
# A driver that runs no test, as GoogleTest does under a filter that matches none.
printf '#!/bin/sh\necho "[==========] 0 tests from 0 test suites ran. (0 ms total)"\necho "[  PASSED  ] 0 tests."\n' \
  >"$work/no-test-driver"
chmod +x "$work/no-test-driver"
expect_fail "an end-to-end driver that runs no test" "the end-to-end suite ran no test" \
  checks/linux_tarball_test.sh "$first/dist/$name.tar.gz" "$machine" "$static" "$first/dist/$glibc_source" \
  --driver "$work/no-test-driver"
expect_pass "the tarball's own notices" checks/notices_test.sh "$static/gzpeek.map" \
  --file "$work/tarball/$name/THIRD-PARTY-NOTICES" --glibc-source "$first/dist/$glibc_source"
cp "$work/deb-machine/usr/bin/gzpeek" "$work/tarball/$name/gzpeek"
tar -czf "$work/$name.tar.gz" -C "$work/tarball" "$name"
expect_fail "a tarball whose gzpeek needs a loader" "asks for a program interpreter" \
  checks/linux_tarball_test.sh "$work/$name.tar.gz" "$machine" "$static" \
  "$first/dist/$glibc_source"
# Its notices without zlib's entry, which its gzpeek has built in.
awk '/^zlib, from / { drop = 1; sub(/=+\n$/, "", kept) }
  drop && /^=+$/ && seen_end { drop = 0 }
  drop && /^=+$/ { seen_end = 1; next }
  !drop { kept = kept $0 "\n" }
  END { printf "%s", kept }' "$work/tarball/$name/THIRD-PARTY-NOTICES" >"$work/notices"
! grep -q '^zlib, from ' "$work/notices" || { echo "release test: zlib's entry is still in the planted notices"; exit 1; }
expect_fail "notices without zlib's entry" "libz.a" \
  checks/notices_test.sh "$static/gzpeek.map" --file "$work/notices" \
  --glibc-source "$first/dist/$glibc_source"
# The 32-bit zip's SBOM without zlib, which gzpeek.exe has built in.
unzip -q "$first/dist/gzpeek-$version-win32.zip" -d "$work/zip"
expect_pass "the win32 zip's own SBOM" checks/sbom_test.sh "$first/dist/gzpeek-$version-win32.zip.cdx.json" \
  "$work/zip/gzpeek-$version-win32/gzpeek.exe" "$windows_build/gzpeek.map" libz-mingw-w64-dev \
  --notices "$work/zip/gzpeek-$version-win32/THIRD-PARTY-NOTICES.txt"
jq 'del(.components[] | select(.name == "zlib"))' "$first/dist/gzpeek-$version-win32.zip.cdx.json" \
  >"$work/win32.cdx.json"
expect_fail "an SBOM that leaves out zlib" "libz-mingw-w64-dev" \
  checks/sbom_test.sh "$work/win32.cdx.json" "$work/zip/gzpeek-$version-win32/gzpeek.exe" \
  "$windows_build/gzpeek.map" libz-mingw-w64-dev \
  --notices "$work/zip/gzpeek-$version-win32/THIRD-PARTY-NOTICES.txt"

if [ -n "$pristine" ]; then
  # The 32-bit MSI of this release's zip, built with another upgrade code: installing
  # the 64-bit one then leaves both.
  mkdir "$work/msi"
  cp packaging/GzpeekMsi.cmake packaging/GzpeekRequireTools.cmake packaging/gzpeek.wxs.in "$work/msi/"
  sed -i 's/^set(msi_upgrade_code "[0-9A-F-]*")$/set(msi_upgrade_code "00000000-0000-4000-8000-000000000000")/' \
    "$work/msi/GzpeekMsi.cmake"
  cmp -s packaging/GzpeekMsi.cmake "$work/msi/GzpeekMsi.cmake" && { echo "selftest: no upgrade code to change"; exit 1; }
  SOURCE_DATE_EPOCH=$(<"$first/SOURCE_DATE_EPOCH") cmake -DSTAGE="$work/zip/gzpeek-$version-win32" \
    -DVERSION="$version" -DSYSTEM=win32 "-DMANUFACTURER=The gzpeek developers" "-DDESCRIPTION=gzpeek" \
    -DOUTPUT="$work/other-product.msi" -P "$work/msi/GzpeekMsi.cmake" >"$work/msi.log" 2>&1 ||
    { cat "$work/msi.log"; exit 1; }
  wine=$(command -v wine)
  expect_pass "the release's own MSIs" checks/installer_swap_test.sh "$first/dist/gzpeek-$version-win32.msi" \
    "$first/dist/gzpeek-$version-win64.msi" "$wine" "$pristine"
  expect_fail "a 32-bit MSI of another product than the 64-bit one" "listed as installed" \
    checks/installer_swap_test.sh "$work/other-product.msi" "$first/dist/gzpeek-$version-win64.msi" \
    "$wine" "$pristine"
fi
selftest_done "the package checks"
