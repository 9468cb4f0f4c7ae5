#!/usr/bin/env bash
# A release on a publisher's calendar, by RELEASING.md's own recipes: their blocks run
# as written, one after the other as in one fresh shell, in an empty environment
# (env -i; GZPEEK_ROOTS_CACHE alone passes, a setting of the machine's) with a new
# home: the OpenPGP key, its passphrase preset after the agent has
# forgotten it (a later day), the SoftHSM2 token and its key, the certificate request
# and the trial CA's certificate, the listings, and the release in SOURCES, signed with
# them. The keys are made now, at least a day after the release's time stamp
# (SOURCES/SOURCE_DATE_EPOCH, which the caller sets so): the release must date its
# signatures at their making and pass verify-release.sh, which release.sh runs on it
# before it becomes dist/, up to the trial CA of the certificate's file.
#
#   publisher_test.sh SOURCES HOME
set -eu -o pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/recipes.sh"
sources=$(cd "$1" && pwd)
home=$2
guide=$here/../RELEASING.md
mkdir -p "$home"
home=$(cd "$home" && pwd)
work=$(mktemp -d)
cleanup() {
  GNUPGHOME=$home/.gnupg-gzpeek gpgconf --kill all 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "publisher: $*" >&2
  exit 1
}
epoch=$(<"$sources/SOURCE_DATE_EPOCH")
now=$(date +%s)
[ $((now - epoch)) -ge 86400 ] || fail "SOURCE_DATE_EPOCH of $sources is less than a day ago: the keys would not come a day after it"

# The publisher's shell: each recipe in turn, and between them what a day brings.
{
  recipe "$guide" openpgp-key
  echo 'gpgconf --kill gpg-agent  # the next day: the agent holds no passphrase'
  recipe "$guide" openpgp-preset
  recipe "$guide" token
  recipe "$guide" certificate
  recipe "$guide" listings
  printf 'cd %q\n' "$sources"
  recipe "$guide" release
  # shellcheck disable=SC2016 # a line of the publisher's shell, which expands it
  echo 'echo "publisher: GZPEEK_GPG_KEY=$GZPEEK_GPG_KEY"'
} >"$work/shell.sh"
passphrase=publisher-$RANDOM$RANDOM
printf '%s\n%s\n' "$passphrase" "$passphrase" >"$work/answers"
env -i HOME="$home" PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin TERM=dumb \
  ${GZPEEK_ROOTS_CACHE:+"GZPEEK_ROOTS_CACHE=$GZPEEK_ROOTS_CACHE"} \
  bash -e -o pipefail "$work/shell.sh" <"$work/answers" >"$work/shell.log" 2>&1 ||
  { tail -n 40 "$work/shell.log" >&2; fail "RELEASING.md's recipes, run as written, stopped (above)"; }
! grep -qF "$passphrase" "$work/shell.log" || fail "the passphrase is in the recipes' output"

said() {
  grep -qE -- "$1" "$work/shell.log" || { cat "$work/shell.log" >&2; fail "the recipes' $2"; }
}
said '^ *token label +: gzpeek$' "pkcs11-tool lists no token labelled gzpeek"
said '^ *label: +code-signing$' "pkcs11-tool lists no object labelled code-signing"
said 'URL: pkcs11:.*token=gzpeek;.*object=code-signing' "p11tool prints no URI of the key"
key=$(sed -n 's/^publisher: GZPEEK_GPG_KEY=//p' "$work/shell.log")
[[ $key =~ ^[0-9A-F]{40}$ ]] || fail "the recipes leave no fingerprint in GZPEEK_GPG_KEY: $key"
said "^$key\$" "fingerprint listing does not print $key"
said "^release: the OpenPGP signatures are dated at the key's making, " "release does not date the OpenPGP signatures at the key's making"
said "^release: the Authenticode signatures are dated at the certificate's start, " "release does not date the Authenticode signatures at the certificate's start"

# Made a day after the release's time stamp, both.
made=$(GNUPGHOME=$home/.gnupg-gzpeek gpg --with-colons --list-keys "$key" | awk -F: '$1 == "pub" { print $6; exit }')
starts=$(openssl x509 -in "$home/gzpeek-token/code-signing.pem" -noout -startdate | cut -d= -f2)
starts=$(date -u -d "$starts" +%s)
if [ $((made - epoch)) -lt 86400 ] || [ $((starts - epoch)) -lt 86400 ]; then
  fail "the key ($made) and the certificate ($starts) are not both a day after SOURCE_DATE_EPOCH ($epoch)"
fi
[ -f "$sources/dist/SHA256SUMS.sig" ] || fail "the release has no SHA256SUMS.sig"
said "^release: the Authenticode signatures of 4 Windows files, and their time stamps, verify up to the authorities of code-signing.pem$" \
  "release was not checked by verify-release.sh up to the trial CA"
echo "publisher: RELEASING.md's recipes, run as written in an empty environment, made a key and a certificate on a token a day after the commit, and signed a release that verifies"
