#!/usr/bin/env bash
# Releases are reproducible and the source tarball stands on its own: makes a release
# from a copy of these sources; then, at once, (1) unpacks its source tarball at
# another path (with a umask of 077), builds and runs the quick start there, makes a
# second release from it and checks that both dist/ folders hold the same bytes, and,
# beside it, has reprotest rebuild the tarball's release under every variation it can
# make here, from a downloader's copy of the first, and compare the two; (2) checks
# what the release holds, as its
# users would try it; (3) builds the tarball as a distribution's packager would
# (checks/packager_test.sh); (4) tries each Linux tarball as its users
# would, the end-to-end suite included, with a driver built here for its machine
# (checks/linux_tarball_test.sh); (5) tries the package checks on packages of it
# planted wrong (their self-test); (6) serves its apt repository to bare Debian
# roots (checks/apt_test.sh), with a later release that the test makes; (7) makes a
# release time-stamped by a local authority, with a certificate that has expired
# since, and rebuilds it without keys; (8) runs RELEASING.md's key recipes as written,
# in an empty environment, and signs a release a day after its time stamp with what
# they make (checks/publisher_test.sh). The time-stamped release is rebuilt by
# RELEASING's recipe, from a snapshot of the archive laid out offline, past its
# Valid-Until (checks/snapshot_rebuild_test.sh). Each says how long it took. Both releases are
# signed with keys the test makes: OpenPGP (checks/signature_test.sh) and Authenticode
# (checks/authenticode_test.sh), the second's code-signing key on a SoftHSM2 token,
# and must be the same bytes. reprotest's rebuild has no keys: it attaches the first
# release's signatures, which fit only if it made the same bytes, and must then equal
# the files a downloader has of it. Keys that cannot sign must stop a release, and no build step may see the keys.
#
#   release_test.sh
set -eu -o pipefail
cd "$(dirname "$0")/.."
. packaging/release-presets.sh
. packaging/release-root.sh
. checks/lib/data-line.sh
. checks/lib/at-once.sh
. checks/lib/skips.sh
. checks/lib/recipes.sh
own=$(dpkg --print-architecture)

fail() {
  echo "release test: $*" >&2
  exit 1
}
scratch=$(mktemp -d)
servers=()
cleanup() {
  GNUPGHOME=$scratch/gnupg gpgconf --kill all 2>/dev/null || true
  [ ${#servers[@]} -eq 0 ] || kill "${servers[@]}" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# First: a copy of the sources, outside any git checkout, stamped as the checkout is.
first="$scratch/one"
mkdir "$first"
# copy_sources FROM TO: the sources of the tree FROM (no build/ or dist/), copied to TO.
copy_sources() {
  (cd "$1" && scripts/lib/source-files.sh | xargs -0 cp --parents -t "$2")
}
copy_sources . "$first"
packaging/source-date-epoch.sh >"$first/SOURCE_DATE_EPOCH"
# The publisher's key as the tests make it, with no passphrase: in a GnuPG home of
# their own, made a day before the release's time stamp, as a key must be; another
# key, which signs nothing; one made after that time stamp, and one expired by then.
export GNUPGHOME=$scratch/gnupg
mkdir -m 700 "$GNUPGHOME"
epoch=$(cat "$first/SOURCE_DATE_EPOCH")
# test_key NAME MADE EXPIRES [PASSPHRASE]: a new ed25519 signing key, without a
# passphrase unless given; prints its fingerprint.
test_key() {
  gpg --batch --quiet --faked-system-time "$2!" --passphrase "${4:-}" \
    --quick-gen-key "gzpeek $1 test key <$1@gzpeek.invalid>" ed25519 sign "$3" 2>/dev/null &&
    gpg --batch --with-colons --list-secret-keys "$1@gzpeek.invalid" 2>/dev/null | awk -F: '$1 == "fpr" { print $10; exit }'
}
release_key=$(test_key release $((epoch - 86400)) never)
other_key=$(test_key other $((epoch - 86400)) never)
# Valid at the release's time stamp, and expired two seconds from now: by the time
# the refusals below run.
expiring_at=$(($(date +%s) + 2))
expiring_key=$(test_key expiring $((epoch - 86400)) "seconds=$((expiring_at - (epoch - 86400)))")
# The Authenticode keys as the tests make them: a certificate authority, and a
# code-signing certificate it issued, both a day before the release's time stamp.
# certificate NAME MADE DAYS USAGE [KEY_TYPE [ISSUER]]: $pki/NAME.pem (leaf, then the
# CA) and NAME.key, issued by ISSUER (ca) at MADE for DAYS days with that extended key
# usage.
pki=$scratch/pki
mkdir "$pki"
faketime "@$((epoch - 86400))" openssl req -x509 -newkey rsa:2048 -nodes -keyout "$pki/ca.key" -out "$pki/ca.pem" \
  -days 7300 -subj "/CN=gzpeek test CA" -addext basicConstraints=critical,CA:TRUE \
  -addext keyUsage=critical,keyCertSign 2>/dev/null
certificate() {
  local issuer=${6:-ca}
  openssl req -newkey "${5:-rsa:2048}" -nodes -keyout "$pki/$1.key" -out "$pki/$1.csr" \
    -subj "/CN=gzpeek $1/O=The gzpeek developers" 2>/dev/null &&
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=%s\n' "$4" >"$pki/$1.ext" &&
    faketime "@$2" openssl x509 -req -in "$pki/$1.csr" -CA "$pki/$issuer.pem" -CAkey "$pki/$issuer.key" -CAcreateserial \
      -days "$3" -extfile "$pki/$1.ext" -out "$pki/$1.leaf" 2>/dev/null &&
    cat "$pki/$1.leaf" "$pki/$issuer.pem" >"$pki/$1.pem"
}
certificate publisher $((epoch - 86400)) 3650 codeSigning
certificate server $((epoch - 86400)) 365 serverAuth
tomorrow=$(($(date +%s) + 86400))
certificate newer "$tomorrow" 365 codeSigning
certificate expired $((epoch - 3 * 86400)) 1 codeSigning
openssl ecparam -name prime256v1 -out "$pki/prime256v1.pem"
certificate elliptic $((epoch - 86400)) 365 codeSigning "ec:$pki/prime256v1.pem"
certificate pss $((epoch - 86400)) 365 codeSigning rsa-pss
# Valid for a day up to a second after the release's time stamp: expired now, when a
# time stamp would be made.
certificate lapsed $((epoch - 86399)) 1 codeSigning
# The chain in the other order, the certificate authority first.
cat "$pki/ca.pem" "$pki/publisher.leaf" >"$pki/publisher-reversed.pem"
# serve NAME COMMAND...: starts the server COMMAND, which writes the port it listens on
# to $scratch/NAME/port; sets port to it.
serve() {
  local name=$1
  shift
  "$@" >"$scratch/$name/server.log" 2>&1 &
  servers+=("$!")
  for _ in $(seq 50); do
    [ ! -s "$scratch/$name/port" ] || break
    sleep 0.1
  done
  [ -s "$scratch/$name/port" ] || { cat "$scratch/$name/server.log"; fail "the $name server did not start"; }
  port=$(<"$scratch/$name/port")
}
# timestamping NAME CA: a time-stamping authority issued by CA, its clock at the
# release's time stamp; sets port to its port.
timestamping() {
  certificate "$1" $((epoch - 86400)) 3650 critical,timeStamping "" "$2"
  mkdir "$scratch/$1"
  cp "$pki/$1.key" "$scratch/$1/tsa.key"
  cp "$pki/$1.leaf" "$scratch/$1/tsa.pem"
  serve "$1" python3 checks/lib/timestamp-server.py "$scratch/$1" "$epoch" "$scratch/$1/port"
}
timestamping tsa ca
timestamp_url=http://127.0.0.1:$port/
# One issued by an authority that neither the chain nor the system knows.
faketime "@$((epoch - 86400))" openssl req -x509 -newkey rsa:2048 -nodes -keyout "$pki/unknown-ca.key" \
  -out "$pki/unknown-ca.pem" -days 7300 -subj "/CN=an unknown authority" \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign 2>/dev/null
timestamping unknown_tsa unknown-ca
unknown_tsa_url=http://127.0.0.1:$port/
# A server that takes the connection and never answers, for ten minutes at the most.
mkdir "$scratch/silent"
serve silent python3 -c 'import os, socket, sys, time
listener = socket.create_server(("127.0.0.1", 0))
with open(sys.argv[1] + ".new", "w") as out:
    out.write("%d\n" % listener.getsockname()[1])
os.rename(sys.argv[1] + ".new", sys.argv[1])
held, end = [], time.time() + 600
while time.time() < end:
    listener.settimeout(end - time.time())
    try:
        held.append(listener.accept()[0])
    except OSError:
        break' "$scratch/silent/port"
silent_url=http://127.0.0.1:$port/
# The publisher's key on a token as well: SoftHSM2's, in a folder of the test's own.
export SOFTHSM2_CONF=$scratch/softhsm2.conf
mkdir "$scratch/tokens"
printf 'directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n' "$scratch/tokens" >"$SOFTHSM2_CONF"
pin=gzpeek-test-pin-$RANDOM$RANDOM
softhsm2-util --init-token --free --label gzpeek-test --so-pin "$pin-so" --pin "$pin" >/dev/null
openssl pkcs8 -topk8 -nocrypt -in "$pki/publisher.key" -out "$scratch/publisher.p8"
softhsm2-util --import "$scratch/publisher.p8" --token gzpeek-test --label publisher --id 01 --pin "$pin" >/dev/null
rm "$scratch/publisher.p8"
echo "$pin" >"$scratch/pin"
token_key='pkcs11:token=gzpeek-test;object=publisher'
token_module=/usr/lib/softhsm/libsofthsm2.so

# Keys, certificates and servers that cannot sign, each stopping the release within
# 20 s, with status 1 and before anything is built, in one line that says why and that
# dist/ is as it was. Each is a job of its own (at_once), its output in its own log.
refuse() {
  local what=$1 said=$2 status=0 started=$SECONDS log=$scratch/refused-$BASHPID.log
  shift 2
  env "$@" "$first/packaging/release.sh" >"$log" 2>&1 || status=$?
  [ "$status" -ne 0 ] || fail "a release signed by $what went through"
  local refusals took=$((SECONDS - started))
  refusals=$(grep -c '^release: .* cannot sign: .*; dist/ is as it was$' "$log") || true
  if [ "$status" -ne 1 ] || [ "$refusals" -ne 1 ] || ! grep -qF "$said" "$log"; then
    cat "$log"
    fail "$what does not stop the release with status 1 (it ended with $status) in one line that says so"
  fi
  [ "$took" -lt 20 ] || fail "$what took $took s to stop the release"
  [ ! -e "$first/build/release" ] || fail "a release was begun with $what"
}
# Made a day from now: its signatures would be dated in the future. (One made after the
# release's time stamp and before now signs: checks/publisher_test.sh.)
newer_key=$(test_key newer "$tomorrow" never)
expired_key=$(test_key expired $((epoch - 3 * 86400)) 1d)
echo "not-$pin" >"$scratch/wrong-pin"
# A key whose passphrase no agent holds: the agent is made to forget it.
locked_key=$(test_key locked $((epoch - 86400)) never 'a passphrase')
gpgconf --reload gpg-agent
# The key made at the top has expired by now.
now=$(date +%s)
[ "$now" -gt "$expiring_at" ] || sleep $((expiring_at - now + 1))
certificate_refusal() {
  refuse "a $1 certificate" "$2" GZPEEK_AUTHENTICODE_CERT="$pki/$1.pem" GZPEEK_AUTHENTICODE_KEY="$pki/$1.key"
}
# token_refusal WHAT SAID KEY PIN_FILE [CERTIFICATE [ENV_OPTION...]]
token_refusal() {
  refuse "$1" "$2" "${@:6}" GZPEEK_AUTHENTICODE_CERT="$pki/${5:-publisher}.pem" GZPEEK_AUTHENTICODE_KEY="$3" \
    GZPEEK_PKCS11_MODULE="$token_module" GZPEEK_PKCS11_PIN_FILE="$4" GZPEEK_TIMESTAMP_URL=none
}
server_refusal() {
  refuse "$1" "GZPEEK_TIMESTAMP_URL cannot sign: $2" GZPEEK_AUTHENTICODE_CERT="$pki/publisher.pem" \
    GZPEEK_AUTHENTICODE_KEY="$pki/publisher.key" GZPEEK_TIMESTAMP_URL="$3" "${@:4}"
}
refusal() {
  case "$1" in
  openpgp-newer) refuse "an OpenPGP key made after now" "after now: its signatures would be dated in the future" GZPEEK_GPG_KEY="$newer_key" ;;
  openpgp-expired) refuse "an OpenPGP key expired by then" "had expired by SOURCE_DATE_EPOCH" GZPEEK_GPG_KEY="$expired_key" ;;
  # Valid at the release's time stamp, and expired since.
  openpgp-expiring) refuse "an OpenPGP key expired since the release's time stamp" "GZPEEK_GPG_KEY cannot sign: it has expired" GZPEEK_GPG_KEY="$expiring_key" ;;
  openpgp-locked) refuse "an OpenPGP key whose passphrase no agent holds" "its passphrase is held by no gpg-agent" GZPEEK_GPG_KEY="$locked_key" ;;
  server) certificate_refusal server "is not for code signing" ;;
  newer) certificate_refusal newer "after now: its signatures would be dated in the future" ;;
  expired) certificate_refusal expired "had expired by SOURCE_DATE_EPOCH" ;;
  elliptic) certificate_refusal elliptic "is not an RSA key" ;;
  pss) certificate_refusal pss "is an RSA-PSS key" ;;
  missing) refuse "a certificate file that is not there" "there is no readable file" \
    GZPEEK_AUTHENTICODE_CERT="$pki/missing.pem" GZPEEK_AUTHENTICODE_KEY="$pki/publisher.key" ;;
  other-key) refuse "another certificate's key" "is not the key of the certificate" \
    GZPEEK_AUTHENTICODE_CERT="$pki/publisher.pem" GZPEEK_AUTHENTICODE_KEY="$pki/server.key" ;;
  no-url) refuse "a certificate with no time-stamping server named" "GZPEEK_TIMESTAMP_URL cannot sign: it is not set" \
    GZPEEK_AUTHENTICODE_CERT="$pki/publisher.pem" GZPEEK_AUTHENTICODE_KEY="$pki/publisher.key" ;;
  # A token key is read and tried before the build: its URI, its token's
  # configuration and its PIN.
  token-other-key) token_refusal "another certificate's key on a token" "is not the key of the certificate" "$token_key" "$scratch/pin" lapsed ;;
  token-uri) token_refusal "a URI whose object is not on the token" "holds no key ${token_key/publisher/publishr}" \
    "${token_key/publisher/publishr}" "$scratch/pin" ;;
  token-pin) token_refusal "a wrong PIN" "GZPEEK_PKCS11_PIN_FILE cannot sign: the token refuses the PIN" "$token_key" "$scratch/wrong-pin" ;;
  token-conf) token_refusal "a token whose configuration is not set" \
    "finds no token at all: is the token there, and its module set up (SoftHSM2 reads the configuration that SOFTHSM2_CONF names, which is not set)?" \
    "$token_key" "$scratch/pin" "" -u SOFTHSM2_CONF ;;
  token-label) token_refusal "a token label that is not the token's" \
    "finds no token that ${token_key/gzpeek-test/gzpeek-tset} names; the tokens it finds are labelled: gzpeek-test" \
    "${token_key/gzpeek-test/gzpeek-tset}" "$scratch/pin" ;;
  # The time-stamping server is asked before the build, and bounded; the certificate
  # must be valid when it stamps, now.
  silent) server_refusal "a time-stamping server that never answers" "$silent_url gave no answer" "$silent_url" GZPEEK_TIMESTAMP_TIMEOUT=3 ;;
  absent) server_refusal "a time-stamping server that is not there" "http://127.0.0.1:9/ refused the connection" http://127.0.0.1:9/ ;;
  unknown) server_refusal "a time-stamping server of an unknown authority" "$unknown_tsa_url answers with no time stamp that verifies" "$unknown_tsa_url" ;;
  lapsed) refuse "a certificate valid then, but expired before a time stamp made now" "the certificate expired on" \
    GZPEEK_AUTHENTICODE_CERT="$pki/lapsed.pem" GZPEEK_AUTHENTICODE_KEY="$pki/lapsed.key" GZPEEK_TIMESTAMP_URL="$timestamp_url" ;;
  # The authority named in GZPEEK_TIMESTAMP_CA is the one its stamps verify up to.
  named)
    local named
    named=$(cd "$first" && SOURCE_DATE_EPOCH=$epoch GZPEEK_AUTHENTICODE_CERT=$pki/publisher.pem \
      GZPEEK_AUTHENTICODE_KEY=$pki/publisher.key GZPEEK_TIMESTAMP_URL=$unknown_tsa_url GZPEEK_TIMESTAMP_CA=$pki/unknown-ca.pem \
      bash -c 'signing_work=$(mktemp -d) && . packaging/signing.sh && authenticode_settle' 2>&1) ||
      fail "a time-stamping server whose authority GZPEEK_TIMESTAMP_CA names is refused: $named"
    ;;
  *) fail "no refusal $1" ;;
  esac
}
at_once refusal openpgp-newer openpgp-expired openpgp-expiring openpgp-locked server newer expired elliptic pss \
  missing other-key no-url token-other-key token-uri token-pin token-conf token-label silent absent unknown lapsed named
echo "release test: keys and certificates made after now, expired by then or since, not for code signing, not RSA or RSA-PSS, missing or mismatched (on a token too), locked, a token key's wrong object, label, configuration or PIN, and a time-stamping server missing, silent or of an unknown authority, each stop it in one line within 20 s, before it builds"
echo allow-preset-passphrase >"$GNUPGHOME/gpg-agent.conf"
gpgconf --reload gpg-agent
keygrip=$(gpg --batch --with-colons --with-keygrip --list-secret-keys "$locked_key" | awk -F: '$1 == "grp" { print $10; exit }')
/usr/lib/gnupg/gpg-preset-passphrase --preset "$keygrip" <<<'a passphrase'
held=$(cd "$first" && GZPEEK_GPG_KEY=$locked_key SOURCE_DATE_EPOCH=$epoch bash -c '. packaging/signing.sh && openpgp_settle' 2>&1) ||
  fail "a key whose passphrase the agent holds does not sign: $held"
gpgconf --reload gpg-agent
echo "release test: a key whose passphrase the agent holds signs"
# Without keys, one line says the release is unsigned.
unsigned=$(cd "$first" && env -u GZPEEK_GPG_KEY -u GZPEEK_AUTHENTICODE_CERT -u GZPEEK_AUTHENTICODE_KEY \
  bash -c '. packaging/signing.sh && signing_settle')
[ "$unsigned" = "release: unsigned: no key is set (GZPEEK_GPG_KEY, GZPEEK_AUTHENTICODE_CERT and _KEY)" ] ||
  fail "without keys, the release says: $unsigned"

# The first release: the key as a PEM file, the chain the other way round, and no time
# stamp, so that a second release can be the same bytes. Its build steps must not see
# the keys: they run in the release root, which each enters through bwrap, and a bwrap
# stand-in fails where a signing setting reaches it, in its environment or its
# arguments.
export GZPEEK_GPG_KEY=$release_key GZPEEK_AUTHENTICODE_CERT=$pki/publisher-reversed.pem \
  GZPEEK_AUTHENTICODE_KEY=$pki/publisher.key GZPEEK_TIMESTAMP_URL=none
mkdir "$scratch/keyless"
bwrap_path=$(command -v bwrap)
cat >"$scratch/keyless/bwrap" <<KEYLESS
#!/bin/sh
settings='(GZPEEK_(GPG_KEY|AUTHENTICODE_CERT|AUTHENTICODE_KEY|PKCS11_MODULE|PKCS11_PIN_FILE|TIMESTAMP_URL|TIMESTAMP_CA)|GNUPGHOME)'
if env | grep -qE "^\$settings="; then
  echo "release test: bwrap was run with the signing settings in its environment" >&2
  exit 1
fi
for argument in "\$@"; do
  if printf '%s\n' "\$argument" | grep -qE "\$settings" ||
    printf '%s\n' "\$argument" | grep -qF -e "$pki/publisher.key" -e "$GNUPGHOME"; then
    echo "release test: bwrap was given a signing setting: \$argument" >&2
    exit 1
  fi
done
touch "$scratch/keyless/entered"
exec "$bwrap_path" "\$@"
KEYLESS
chmod +x "$scratch/keyless/bwrap"
PATH=$scratch/keyless:$PATH "$first/packaging/release.sh" >"$scratch/one.log" 2>&1 ||
  { cat "$scratch/one.log"; fail "first release failed"; }
[ -e "$scratch/keyless/entered" ] || fail "the first release entered its root through no bwrap on PATH: the keys' check checked nothing"
# The root it was built in, which the checks of what it holds then ask
# (checks/lib/build-root.sh).
release_root=$(packaging/release-root.sh)
export GZPEEK_BUILD_ROOT=$release_root
grep -qx "release: SHA256SUMS and the apt repository will be signed by $release_key" "$scratch/one.log" ||
  fail "the first release does not say its OpenPGP key"
grep -q "^release: gzpeek.exe and the MSIs will be signed for CN = gzpeek publisher, O = The gzpeek developers, without a time stamp: the signatures end when the certificate does ([0-9-]*)$" "$scratch/one.log" ||
  fail "the first release does not say its certificate, and that its signatures end with it"

# The files a release holds, and no others.
version=$(dpkg-parsechangelog -l packaging/changelog -S Version)
tarball=gzpeek-$version.tar.gz
# A .deb and a Linux tarball for each machine that the release ships.
shipped_list=$(machines --shipped)
mapfile -t shipped <<<"$shipped_list"
debs=() linux_tarballs=()
for architecture in "${shipped[@]}"; do
  debs+=("gzpeek_${version}_$architecture.deb")
  linux_tarballs+=("gzpeek-$version-linux-$(machine_fact "$architecture" tarball).tar.gz")
done
glibc_source=$(cd "$first/dist" && ls glibc-source_*_all.deb)
# Both lists in byte order: the caller's locale may collate otherwise.
expected=$(printf '%s\n' SHA256SUMS SHA256SUMS.sig gzpeek-release-key.gpg apt "gzpeek-$version-win32.zip" "gzpeek-$version-win64.zip" \
  "gzpeek-$version-win32.msi" "gzpeek-$version-win64.msi" \
  "gzpeek-$version.tar.gz" "${debs[@]}" "${debs[@]/%/.cdx.json}" \
  "${linux_tarballs[@]}" "${linux_tarballs[@]/%/.cdx.json}" "$glibc_source" \
  "gzpeek-$version-win32.zip.cdx.json" "gzpeek-$version-win64.zip.cdx.json" \
  "gzpeek_${version}_$own.buildinfo" | LC_ALL=C sort)
held=$(cd "$first/dist" && printf '%s\n' * | LC_ALL=C sort)
[ "$held" = "$expected" ] || fail "dist/ holds ${held//$'\n'/ }, not ${expected//$'\n'/ }"
# The apt repository in apt's usual layout: the .debs in pool/; dists/stable/ with
# Release, signed twice over, and for each machine shipped its index, plain and
# compressed two ways, each kept by its SHA-256 as well; and nothing else.
suite=apt/dists/stable
expected_apt=$(
  {
    printf '%s\n' "$suite/InRelease" "$suite/Release" "$suite/Release.gpg" "${debs[@]/#/apt/pool/main/g/gzpeek/}"
    for architecture in "${shipped[@]}"; do
      index=$suite/main/binary-$architecture
      for packages in Packages Packages.gz Packages.xz; do
        echo "$index/$packages"
        if [ -f "$first/dist/$index/$packages" ]; then
          digest=$(sha256sum <"$first/dist/$index/$packages" | cut -d' ' -f1)
          echo "$index/by-hash/SHA256/$digest"
        fi
      done
    done
  } | LC_ALL=C sort
)
held=$(cd "$first/dist" && find apt -type f | LC_ALL=C sort)
[ "$held" = "$expected_apt" ] || fail "dist/apt holds ${held//$'\n'/ }, not ${expected_apt//$'\n'/ }"
for deb in "${debs[@]}"; do
  cmp -s "$first/dist/$deb" "$first/dist/apt/pool/main/g/gzpeek/$deb" || fail "apt/pool/main/g/gzpeek/$deb is not the release's $deb"
done
for field in "Suite: stable" "Codename: stable" "Components: main" "Architectures: $(printf '%s\n' "${shipped[@]}" | LC_ALL=C sort | paste -sd ' ')" \
  "Acquire-By-Hash: yes"; do
  grep -qx "$field" "$first/dist/$suite/Release" || fail "apt's Release does not say $field"
done

# Four chains from the first release at once, each with its output apart: the second
# release and reprotest's rebuild, which compare theirs with it; the checks of what it
# holds; the Linux tarballs' checks; and a packager's builds of its source tarball.
# downloaded DIST TO: what a downloader of the release DIST has, in TO: SHA256SUMS, its
# signature and key, and each file that SHA256SUMS lists.
downloaded() {
  local listed files
  listed=$(sed 's/^[0-9a-f]\{64\}  //' "$1/SHA256SUMS")
  [ -n "$listed" ] || fail "$1/SHA256SUMS lists no file"
  mapfile -t files <<<"$listed"
  (cd "$1" && cp SHA256SUMS SHA256SUMS.sig gzpeek-release-key.gpg "${files[@]}" "$2/")
}

second_chain() {
  # Second: the tarball of the first, elsewhere and later, with a tight umask.
  second="$scratch/somewhere/else"
  mkdir -p "$second"
  (umask 077 && tar -xzf "$first/dist/$tarball" -C "$second")
  top="$second/${tarball%.tar.gz}"
  [ -f "$top/SOURCE_DATE_EPOCH" ] || fail "the tarball has no SOURCE_DATE_EPOCH"
  [ ! -e "$top/.git" ] || fail "the tarball holds .git"
  (cd "$top" && scripts/run-example.sh) >"$scratch/example" || fail "the quick start fails in the tarball"
  # shellcheck disable=SC2310 # data_line is one && chain
  data_line examples/input.txt | cmp -s - "$scratch/example" ||
    fail "the quick start showed: $(<"$scratch/example")"
  # The same key on the token, and the chain in its usual order: the same bytes.
  GZPEEK_AUTHENTICODE_CERT=$pki/publisher.pem GZPEEK_AUTHENTICODE_KEY=$token_key \
    GZPEEK_PKCS11_MODULE=$token_module GZPEEK_PKCS11_PIN_FILE=$scratch/pin \
    "$top/packaging/release.sh" >"$scratch/two.log" 2>&1 || { cat "$scratch/two.log"; fail "second release failed"; }
  ! grep -rqF "$pin" "$top/dist" "$scratch/two.log" || fail "the token's PIN is in the second release or its log"

  # Same bytes, the checksums last.
  for name in $expected; do
    case $name in SHA256SUMS | apt) continue ;; esac
    cmp "$first/dist/$name" "$top/dist/$name" || fail "$name differs between the two releases"
  done
  for name in $expected_apt; do
    cmp "$first/dist/$name" "$top/dist/$name" || fail "$name differs between the two releases"
  done
  cmp "$first/dist/SHA256SUMS" "$top/dist/SHA256SUMS" || fail "SHA256SUMS differs"
  (cd "$top/dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match"
  echo "release test: ${expected//$'\n'/ }: the same bytes from both builds"
  echo "release test: the second release, its key on a token, is the first byte for byte"
}

# What a rebuilder varies: Debian's reprotest builds the tarball once more, with every
# variation it has that runs here (time zone, locale, user, host name, kernel version,
# file order, build folder, PATH, home, time, umask, CPUs, ASLR, environment). Beside
# the second release, not after it: its control is the first release, which the
# second must equal byte for byte.
reprotest_chain() {
  variations=+all
  if [ "$EUID" -eq 0 ]; then
    # A user of its own for the second build, made once.
    id -u gzpeek-rebuild >/dev/null 2>&1 ||
      useradd --system --user-group --no-create-home --shell /usr/sbin/nologin gzpeek-rebuild
    variations+=",user_group.available+=gzpeek-rebuild:gzpeek-rebuild,domain_host.use_sudo=1"
    # reprotest 0.7.23 passes "-h localhost" to every sudo, which sudo 1.9.13 takes only
    # with -l: a sudo first on PATH that drops it. It also keeps PATH, which sudo's
    # secure_path would replace, so that the exec_path variation reaches the build;
    # but not reprotest's own bin/, whose mkdir runs sudo for its setup, as root.
    mkdir "$scratch/sudo-shim"
    cat >"$scratch/sudo-shim/sudo" <<'SHIM'
#!/bin/sh
if [ "${1:-}" = -h ] && [ "${2:-}" = localhost ]; then shift 2; fi
PATH=$(printf '%s\n' "$PATH" | tr : '\n' | grep -v '/reprotest\.[^/]*/bin$' | paste -sd :)
export PATH
exec /usr/bin/sudo --preserve-env=PATH "$@"
SHIM
    chmod +x "$scratch/sudo-shim/sudo"
    PATH=$scratch/sudo-shim:$PATH
  else
    # Both need sudo without a password.
    variations+=",-user_group,-domain_host"
    skipped reprotest:user_group "not root: reprotest leaves out user_group and domain_host"
  fi
  # reprotest mounts disorderfs as the build's user: where that user cannot open
  # /dev/fuse (mode 600 where no udev set it up), the variation cannot run.
  mkdir "$scratch/fuse-from" "$scratch/fuse-to"
  mounter=()
  if [ "$EUID" -eq 0 ]; then
    chown gzpeek-rebuild: "$scratch/fuse-from" "$scratch/fuse-to"
    mounter=(setpriv --reuid=gzpeek-rebuild --regid=gzpeek-rebuild --clear-groups)
  fi
  if "${mounter[@]}" disorderfs --quiet "$scratch/fuse-from" "$scratch/fuse-to" >/dev/null 2>&1; then
    fusermount -u "$scratch/fuse-to"
  else
    variations+=",-fileordering"
    skipped reprotest:fileordering "disorderfs cannot mount here as the build's user (no FUSE, or /dev/fuse closed to it): reprotest leaves out fileordering"
  fi
  # The first release is reprotest's control build, laid out as reprotest keeps its own
  # (the artifacts under source-root/, stamped at time 0): it makes only the varied
  # build, and compares the two.
  # Without keys, as anyone rebuilds it, from what its downloaders have: SHA256SUMS,
  # its signature, the key and the files it lists, without the apt repository, a
  # channel that moves on. Their signatures, in a folder that the build's user can
  # read, are attached only where they fit its bytes; the rebuild has no apt/.
  signed=$(mktemp -d)
  chmod 755 "$signed"
  downloaded "$first/dist" "$signed"
  control="$scratch/control"
  mkdir -p "$control/source-root/dist"
  downloaded "$first/dist" "$control/source-root/dist"
  find "$control" -exec touch -d@0 {} +
  rebuild="$scratch/rebuild"
  mkdir "$rebuild"
  tar -xzf "$first/dist/$tarball" -C "$rebuild"
  echo "release test: reprotest --vary=$variations on $tarball"
  (cd "$rebuild/${tarball%.tar.gz}" &&
    env -u GZPEEK_GPG_KEY -u GNUPGHOME -u GZPEEK_AUTHENTICODE_CERT -u GZPEEK_AUTHENTICODE_KEY -u GZPEEK_TIMESTAMP_URL \
      GZPEEK_SIGNATURES_FROM="$signed" reprotest --verbosity=1 --vary="$variations" --min-cpus=1 \
      --control-build "$control" -c packaging/release.sh . 'dist/*') >"$scratch/reprotest.log" 2>&1 ||
    { cat "$scratch/reprotest.log"; rm -rf "$signed"; fail "reprotest finds the tarball's release unreproducible"; }
  rm -rf "$signed"
  grep -E 'variation:|^Reproduction successful|^No differences' "$scratch/reprotest.log"
  grep -q '^release: unsigned by this build: the signatures of ' "$scratch/reprotest.log" ||
    fail "the rebuild without keys does not say it is unsigned"
  grep -q 'holds no apt/: this rebuild makes no apt repository$' "$scratch/reprotest.log" ||
    fail "the rebuild from a downloader's files does not say that it makes no apt repository"
  if ! grep -qx "release: gpgv accepts SHA256SUMS.sig with the release's key" "$scratch/reprotest.log" ||
    grep -q "apt's InRelease and Release.gpg" "$scratch/reprotest.log"; then
    fail "the rebuild from a downloader's files, which hold no apt/, says what its check did not check"
  fi
  echo "release test: the rebuild without keys from a downloader's files, with their signatures attached, is those files"
}

# The signing step of gzpeek.exe alone: it signs again; a time-stamping server that
# goes away or hangs after the settings' check stops it, within its bound. A chain of
# its own: it waits more than it works.
signing_step_checks() {
  unzip -p "$first/dist/gzpeek-$version-win32.zip" "gzpeek-$version-win32/gzpeek.exe" >"$scratch/stamped.exe"
  osslsigncode remove-signature -in "$scratch/stamped.exe" -out "$scratch/unstamped.exe" >/dev/null
  cp "$scratch/unstamped.exe" "$scratch/plain.exe"
  mkdir "$scratch/sign-one"
  # sign_through URL FILE: the settings checked against the test's server, then FILE
  # signed through URL: none, or a server that went away, or hangs, after the check.
  # Its exit as release.sh's: the handler that says the release stopped.
  sign_through() {
    rm -f "$scratch/sign-one/stop-said"
    (cd "$first" && SOURCE_DATE_EPOCH=$epoch GZPEEK_AUTHENTICODE_CERT=$pki/publisher.pem \
      GZPEEK_TIMESTAMP_URL=$timestamp_url GZPEEK_STOP_SAID=$scratch/sign-one/stop-said \
      bash -c 'signing_work=$2 && . packaging/signing.sh && trap '\''signing_stopped $?'\'' EXIT &&
        authenticode_settle >/dev/null && GZPEEK_TIMESTAMP_URL=$0 GZPEEK_TIMESTAMP_TIMEOUT=1 signing_authenticode "$1" ""' \
      "$1" "$2" "$scratch/sign-one") >"$scratch/stamp.log" 2>&1
  }
  # shellcheck disable=SC2310 # sign_through: one command, no later step to skip
  sign_through none "$scratch/plain.exe" || { cat "$scratch/stamp.log"; fail "gzpeek.exe does not sign again"; }
  local url said started
  for url in "http://127.0.0.1:9/:could not time-stamp unstamped.exe" "$silent_url:had no answer within 32 s"; do
    said=${url##*/:}
    started=$SECONDS
    # shellcheck disable=SC2310 # sign_through: one command, no later step to skip
    ! sign_through "${url%:"$said"}" "$scratch/unstamped.exe" ||
      fail "gzpeek.exe was signed though the time-stamping server did not answer"
    grep -q "^release: GZPEEK_TIMESTAMP_URL cannot sign: osslsigncode $said" "$scratch/stamp.log" ||
      { cat "$scratch/stamp.log"; fail "a time-stamping server that does not answer does not stop the signing in one line that names it"; }
    local blank stops
    blank=$(grep -c '^$' "$scratch/stamp.log") || true
    stops=$(grep -c 'dist/ is as it was$' "$scratch/stamp.log") || true
    if [ "$blank" -ne 0 ] || [ "$stops" -ne 1 ]; then
      cat "$scratch/stamp.log"
      fail "a time-stamping server that does not answer gives $blank blank lines and $stops lines that dist/ is as it was"
    fi
    [ $((SECONDS - started)) -lt 50 ] || fail "a time-stamping server that hangs held the signing $((SECONDS - started)) s"
  done
  echo "release test: a time-stamping server that goes away or hangs after the check stops the signing, within its bound"
}

artifact_checks() {
  # The checksums' signature, as users verify it.
  gpg --batch --export "$other_key" >"$scratch/other.gpg"
  checks/signature_test.sh "$first/dist" "$scratch/other.gpg"
  checks/authenticode_test.sh "$pki/ca.pem" "$first/dist"
  # README's check of the Windows files on Linux, as written, with the test's authority
  # as the system's store, which bwrap lays over it.
  local readme_check ok
  readme_check=$(recipe README.md verify-windows)
  mkdir "$scratch/readme-windows"
  cp "$first/dist/gzpeek-$version-win64.zip" "$first/dist/gzpeek-$version-win64.msi" "$scratch/readme-windows/"
  (cd "$scratch/readme-windows" && bwrap --dev-bind / / --ro-bind "$pki/ca.pem" /etc/ssl/certs/ca-certificates.crt \
    bash -e -o pipefail -c "${readme_check//<version>/$version}") >"$scratch/readme-windows.log" 2>&1 ||
    { cat "$scratch/readme-windows.log"; fail "README's check of the Windows files fails on the release's"; }
  ok=$(grep -c '^Signature verification: ok$' "$scratch/readme-windows.log") || ok=0
  if [ "$ok" -ne 2 ] || ! grep -q 'Subject: .*CN=gzpeek publisher' "$scratch/readme-windows.log"; then
    cat "$scratch/readme-windows.log"
    fail "README's check of the Windows files does not say that both verify, signed by the publisher"
  fi
  echo "release test: README's osslsigncode check, as written, verifies gzpeek.exe and the MSI up to the system's store"
  checks/buildinfo_test.sh "$first/dist" "$release_root"
  # Each installer holds exactly the files of its architecture's zip.
  for system in win32 win64; do
    unzip -q "$first/dist/gzpeek-$version-$system.zip" -d "$scratch/zip-$system"
    [ -s "$scratch/zip-$system/gzpeek-$version-$system/THIRD-PARTY-NOTICES.txt" ] ||
      fail "the $system zip has no THIRD-PARTY-NOTICES.txt"
    msiextract -C "$scratch/msi-$system" "$first/dist/gzpeek-$version-$system.msi" >/dev/null
    # msiextract lays the files out under the folders the package names.
    from_msi=$(find "$scratch/msi-$system" -type f -path '*/gzpeek/*')
    mapfile -t msi_files <<<"$from_msi"
    [ "${#msi_files[@]}" -eq 4 ] || fail "the $system MSI holds ${from_msi//$'\n'/ }"
    while IFS= read -r file; do
      cmp "$file" "$scratch/zip-$system/gzpeek-$version-$system/$(basename "$file")" ||
        fail "$(basename "$file") differs between the $system MSI and zip"
    done <<<"$from_msi"
  done
  # One gzpeek per machine: either MSI replaces the other architecture's gzpeek.
  local wine
  if wine=$(command -v wine); then
    # The 64-bit pristine prefix that the windows64 preset's tests copy too.
    checks/installer_swap_test.sh "$first/dist/gzpeek-$version-win32.msi" \
      "$first/dist/gzpeek-$version-win64.msi" "$wine" "$PWD/build/wine-pristine-win64" ||
      fail "the MSIs do not replace each other"
  else
    skipped release:installer-swap "no Wine here: the MSIs' replacing each other is not tried"
  fi
  # Each program's SBOM is read as a scanner reads it: valid CycloneDX 1.6 by the schema
  # of checks/sbom/schema; then held to the program and its link map.
  local validator=$PWD/checks/sbom/validate.py
  (cd "$first/dist" && /usr/bin/python3 -B "$validator" ./*.cdx.json) || fail "an SBOM is not valid CycloneDX 1.6"

  for architecture in "${shipped[@]}"; do
    deb=gzpeek_${version}_$architecture.deb
    emulator=$(machine_fact "$architecture" emulator)
    read -ra launcher <<<"$emulator"
    checks/deb_test.sh "$first/dist/$deb" "$architecture" DEBIAN_FLAGS "${launcher[@]}" ||
      fail "the released $deb fails as its users would try it"
    size=$(stat -c %s "$first/dist/$deb")
    depends=$(dpkg-deb -f "$first/dist/$deb" Depends)
    build=$(deb_build "$architecture")
    echo "release test: $deb is $size bytes, Depends: $depends"
    dpkg-deb -x "$first/dist/$deb" "$scratch/deb-$architecture"
    checks/sbom_test.sh "$first/dist/$deb.cdx.json" "$scratch/deb-$architecture/usr/bin/gzpeek" \
      "$first/$build/gzpeek.map" "zlib1g:$architecture" --depends "$depends"
  done
  for system in win32 win64; do
    build=$(windows_preset "$system")
    checks/sbom_test.sh "$first/dist/gzpeek-$version-$system.zip.cdx.json" \
      "$scratch/zip-$system/gzpeek-$version-$system/gzpeek.exe" \
      "$first/build/$build/gzpeek.map" \
      libz-mingw-w64-dev --notices "$scratch/zip-$system/gzpeek-$version-$system/THIRD-PARTY-NOTICES.txt"
  done
}

# A release time-stamped by the test's authority and signed with a certificate that
# has expired since: its Windows files verify by their time stamps, and fail without
# them. A rebuild without keys attaches those signatures, time stamps and all, and
# must give the same bytes.
stamped_chain() {
  local stamped=$scratch/stamped signed=$scratch/stamped-signed rebuilt
  # Rebuilt without keys, as a rebuilder does it: by RELEASING's recipes, from a
  # snapshot of the archive that the release root came from, its time-stamped
  # signatures attached, every file byte for byte. Its root is made meanwhile.
  checks/snapshot_rebuild_test.sh "$release_root" "$signed" "$scratch/rebuilder" &
  rebuilt=$!
  # Whatever ends this chain, the rebuild's wait for the release ends with it.
  # shellcheck disable=SC2064 # the job's number now: the local is gone by then
  trap "kill $rebuilt 2>/dev/null || true" EXIT
  # Valid from before the release's time stamp until a minute from now: valid when the
  # release checks it and asks its time-stamping server, and expired by the time the
  # release is checked, which its time stamps must outlive.
  local now days
  now=$(date +%s)
  days=$(((now + 60 - epoch) / 86400 + 1))
  certificate stamped $((now + 60 - days * 86400)) "$days" codeSigning
  mkdir "$stamped"
  copy_sources "$first" "$stamped"
  cp "$first/SOURCE_DATE_EPOCH" "$stamped/"
  (cd "$stamped" && env -u GZPEEK_GPG_KEY GZPEEK_AUTHENTICODE_CERT="$pki/stamped.pem" \
    GZPEEK_AUTHENTICODE_KEY="$pki/stamped.key" GZPEEK_TIMESTAMP_URL="$timestamp_url" packaging/release.sh) \
    >"$scratch/stamped.log" 2>&1 || { cat "$scratch/stamped.log"; fail "the time-stamped release failed"; }
  grep -q "^release: gzpeek.exe and the MSIs will be signed for CN = gzpeek stamped, .*, time-stamped by $timestamp_url$" \
    "$scratch/stamped.log" || fail "the time-stamped release does not say its time-stamping server"
  local not_after ended
  not_after=$(openssl x509 -in "$pki/stamped.leaf" -noout -enddate | cut -d= -f2)
  ended=$(date -u -d "$not_after" +%s)
  # A release made in under a minute waits for its certificate to expire.
  now=$(date +%s)
  [ "$now" -gt "$ended" ] || sleep $((ended - now + 1))
  now=$(date +%s)
  [ "$now" -gt "$ended" ] || fail "the stamped certificate has not expired yet: the clock is before $not_after"
  checks/authenticode_test.sh "$pki/ca.pem" "$stamped/dist" --expired
  mv "$stamped/dist" "$signed"
  wait "$rebuilt" || fail "the time-stamped release, rebuilt from a snapshot of the archive, is not it (above)"
  checks/selftests/authenticode_selftest.sh "$pki/ca.pem" "$first/dist" "$signed" "$timestamp_url" \
    "$pki/publisher.pem" "$pki/publisher.key"
  echo "release test: the rebuild without keys, with the time-stamped signatures attached, is the time-stamped release"
}

# The end-to-end driver for each tarball's machine, built as its test leg builds it:
# preset dev for this machine's own, preset linux for another.
linux_tarball_checks() {
  local architecture machine preset pids=() failed=0
  for architecture in "${shipped[@]}"; do
    preset=linux
    [ "$architecture" = "$own" ] && preset=dev
    (GZPEEK_MACHINE=$architecture cmake --preset "$preset" -B "$scratch/driver-$architecture" &&
      cmake --build "$scratch/driver-$architecture" --target gzpeek_e2e_tests) >"$scratch/driver-$architecture.log" 2>&1 &
    pids+=("$!")
  done
  for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
  [ "$failed" -eq 0 ] || { tail -n 40 "$scratch"/driver-*.log; fail "building an end-to-end driver failed"; }
  pids=()
  for architecture in "${shipped[@]}"; do
    machine=$(machine_fact "$architecture" tarball)
    build=$(static_build "$architecture")
    checks/linux_tarball_test.sh "$first/dist/gzpeek-$version-linux-$machine.tar.gz" "$machine" \
      "$first/$build" "$first/dist/$glibc_source" \
      --driver "$scratch/driver-$architecture/bin/gzpeek_e2e_tests" --source "$first/dist/$tarball" \
      >"$scratch/tarball-$machine.log" 2>&1 &
    pids+=("$!")
  done
  for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
  cat "$scratch"/tarball-*.log
  [ "$failed" -eq 0 ] || fail "a Linux tarball fails as its users would try it"
}

# The self-tests of the package checks, on packages of this release planted wrong, and
# of the packager's check, on stand-in source tarballs.
planted_chain() {
  local pristine=()
  if command -v wine >/dev/null; then
    pristine=("$PWD/build/wine-pristine-win64")
  else
    skipped release:installer-swap-selftest "no Wine here: the MSI swap check's self-test is not tried"
  fi
  checks/selftests/packages_selftest.sh "$first" "${pristine[@]}"
  checks/selftests/packager_selftest.sh
  checks/selftests/signature_selftest.sh "$first/dist" "$GNUPGHOME" "$other_key"
  checks/selftests/authenticode_selftest.sh "$pki/ca.pem" "$first/dist"
  checks/selftests/signatures_from_selftest.sh "$first/dist"
  checks/selftests/verify_release_selftest.sh "$first/dist" "$pki/publisher.pem" \
    "$pki/publisher.key" "$unknown_tsa_url" "$pki/unknown-ca.pem"
  checks/selftests/buildinfo_selftest.sh "$first/dist" "$release_root"
  checks/selftests/sbom_schema_selftest.sh "$first/dist"
}

# The apt repository in bare Debian roots, with more repositories: the release's .debs
# signed by the other key; the release's own, its Release naming its indices for
# another component than the README's source, signed again (apt warns of it, and
# goes on); and a later release, its changelog one entry longer, of this machine's
# .deb alone.
apt_chain() {
  local later=$scratch/later native next later_epoch
  GZPEEK_GPG_KEY=$other_key SOURCE_DATE_EPOCH=$epoch "$first/packaging/apt-repository.sh" "$scratch/other-dist/apt" "$first"/dist/gzpeek_*.deb
  local warned=$scratch/warned-dist/apt/dists/stable
  mkdir -p "$scratch/warned-dist"
  cp -R "$first/dist/apt" "$scratch/warned-dist/"
  cp "$first/dist/gzpeek-release-key.gpg" "$scratch/warned-dist/"
  sed -i 's/^Components: main$/Components: contrib/; s|^\( [0-9a-f]* *[0-9]* \)main/|\1contrib/|' "$warned/Release"
  gpg --batch --yes --local-user "$release_key" --clearsign --output "$warned/InRelease" "$warned/Release"
  gpg --batch --yes --local-user "$release_key" --detach-sign --armor --output "$warned/Release.gpg" "$warned/Release"
  mkdir "$later"
  copy_sources "$first" "$later"
  native=$own
  next=$(awk -F. '{ print $1 "." $2 "." $3 + 1 }' <<<"$version")
  # A second later: apt takes a Release only if its Date is later than the one it has,
  # and not in the future.
  later_epoch=$((epoch + 1))
  local maintainer later_date
  maintainer=$(dpkg-parsechangelog -l "$first/packaging/changelog" -S Maintainer)
  later_date=$(LC_ALL=C date -u -R -d "@$later_epoch")
  {
    printf 'gzpeek (%s) unstable; urgency=medium\n\n  * A later release, made by the release test.\n\n -- %s  %s\n\n' \
      "$next" "$maintainer" "$later_date"
    cat "$first/packaging/changelog"
  } >"$later/packaging/changelog"
  echo "$later_epoch" >"$later/SOURCE_DATE_EPOCH"
  # shellcheck disable=SC2310 # configure_for_machine: one command, no later step to skip
  # Its .deb built in the release root, as a release's are: Debian 12 installs it.
  # shellcheck disable=SC2016 # the inner bash's own
  (cd "$later" && export SOURCE_DATE_EPOCH=$later_epoch &&
    in_release_root "$release_root" -- bash -c '. packaging/release-presets.sh &&
      configure_for_machine release-deb "$1" build/deb && cmake --build build/deb &&
      cd build/deb && cpack -G DEB -B "$2/packed"' release-deb "$native" "$later" &&
    packaging/apt-repository.sh dist/apt "packed/gzpeek_${next}_$native.deb") >"$scratch/later.log" 2>&1 ||
    { cat "$scratch/later.log"; fail "the later release could not be made"; }
  local status=0
  checks/apt_test.sh "$first/dist/apt" "$later/dist/apt" "$scratch/other-dist/apt" || status=$?
  if [ "$status" -eq 77 ]; then
    skipped apt "the apt check cannot run here (above), nor its self-test"
    return 0
  fi
  [ "$status" -eq 0 ] || fail "the apt repository fails as its users would take it (above)"
  checks/selftests/apt_selftest.sh "$first/dist/apt" "$later/dist/apt" "$scratch/other-dist/apt" "$scratch/warned-dist/apt"
}

# A publisher's calendar: RELEASING's key recipes, a day after the release's time stamp.
publisher_chain() {
  local copy=$scratch/publisher/gzpeek
  mkdir -p "$copy"
  copy_sources "$first" "$copy"
  # Committed a day and an hour ago: the recipes' keys, made now, come after it.
  local now
  now=$(date +%s)
  echo $((now - 90000)) >"$copy/SOURCE_DATE_EPOCH"
  checks/publisher_test.sh "$copy" "$scratch/publisher/home"
}


packager_chain() {
  # What a distribution's packager does with the tarball: plain CMake, no preset.
  checks/packager_test.sh "$first/dist/$tarball"
}

# timed CHAIN: runs it as a job of its own, then says how long it took and how it ended.
timed() {
  local start=$SECONDS status=0
  "$1" &
  wait "$!" || status=$?
  echo "release test: ${1//_/ } ended in $((SECONDS - start)) s, status $status"
  return "$status"
}
# A command of its own, so that set -e reaches every step of every chain; a chain that
# fails is named, and fails the test.
at_once timed stamped_chain publisher_chain reprotest_chain second_chain artifact_checks signing_step_checks linux_tarball_checks packager_chain planted_chain apt_chain
