#!/usr/bin/env bash
# The self-test of the SBOM schema check (checks/sbom/validate.py), on an SBOM of a
# release: the SBOM itself is valid; copies of it each off the schema in one way, a
# schema file changed, and a call given no file, are not.
#
#   sbom_schema_selftest.sh DIST
set -eu -o pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib/selftest.sh"
dist=$1
validate=(/usr/bin/python3 -B "$here/../sbom/validate.py")

sboms=("$dist"/*.deb.cdx.json)
[ -f "${sboms[0]}" ] || { echo "selftest: $dist holds no .deb's SBOM" >&2; exit 1; }
right=${sboms[0]}
expect_pass "a released SBOM" "${validate[@]}" "$right"

# planted NAME CAUGHT JQ_FILTER: the SBOM changed by the filter must fail, naming CAUGHT.
planted() {
  jq "$3" "$right" >"$work/$1.cdx.json"
  expect_fail "$1" "$2" "${validate[@]}" "$right" "$work/$1.cdx.json"
}
planted "another specVersion" "specVersion 1.5, not 1.6" '.specVersion = "1.5"'
planted "a licence id that SPDX does not list" "at /components/0/licenses" \
  '.components[0].licenses = [{"license": {"id": "Zlib-like"}}]'
planted "a component type the schema lacks" "at /components/0/type" '.components[0].type = "programme"'
planted "a component without a name" "at /components/0: 'name' is a required property" \
  '.components[0] |= del(.name)'
planted "a time that is not RFC 3339's" "at /metadata/timestamp" \
  '.metadata.timestamp = "23 December 2026"'
planted "a SHA-256 that is not hexadecimal" "at /metadata/component/hashes/0/content" \
  '.metadata.component.hashes[0].content = "not a digest"'
expect_fail "no document" "usage: validate.py" "${validate[@]}"

# The schema as schema/SHA256SUMS records it, or no check at all.
cp -R "$here/../sbom" "$work/sbom"
spdx=$work/sbom/schema/spdx.SNAPSHOT.schema.json
gzip -d "$spdx.gz"
printf ' ' >>"$spdx"
gzip -9n "$spdx"
expect_fail "a schema file changed" "schema/spdx.SNAPSHOT.schema.json is not the file that schema/SHA256SUMS records" \
  /usr/bin/python3 -B "$work/sbom/validate.py" "$right"
selftest_done "the SBOM schema check"
