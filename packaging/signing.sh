# shellcheck shell=bash
# Sourced by packaging/release.sh, packaging/apt-repository.sh and
# packaging/verify-release.sh: the release's signatures, made with the publisher's
# keys, or taken from a signed release that this build rebuilds. The keys stay where
# the publisher keeps them: the release holds signatures and public keys, never a
# secret, and nothing here prints one. What the two kinds share is here: the settings,
# the refusals and the bounds; signing-openpgp.sh and signing-authenticode.sh, which
# this file sources, make each kind.
#
# The settings (the environment). release.sh keeps them from every step but the
# signing: no build step, compiler or check sees them.
#   GZPEEK_GPG_KEY            fingerprint of an OpenPGP key in the GnuPG home that
#                             GNUPGHOME names: signs SHA256SUMS and the apt repository
#   GZPEEK_AUTHENTICODE_CERT  PEM file: the code-signing certificate and its chain, in
#                             any order
#   GZPEEK_AUTHENTICODE_KEY   its RSA key: a PEM file without a passphrase, or a PKCS#11
#                             URI (pkcs11:token=...;object=...) of a key on a token;
#                             signs gzpeek.exe and the MSIs
#   GZPEEK_PKCS11_MODULE      for a token: its PKCS#11 module (a .so file)
#   GZPEEK_PKCS11_PIN_FILE    for a token: a file that holds its PIN, which nothing
#                             here prints or copies
#   GZPEEK_TIMESTAMP_URL      with a certificate: the RFC 3161 time-stamping server that
#                             stamps the Authenticode signatures (SHA-256), so that they
#                             outlive the certificate; none for signatures that end with
#                             it (tests, private builds)
#   GZPEEK_TIMESTAMP_CA       optional: a PEM file of the certificate authority that the
#                             time-stamping server's certificate chains to, where
#                             neither the certificate's file nor the system holds it
#   GZPEEK_TIMESTAMP_TIMEOUT  optional: the seconds the server has for each answer (30)
#   GZPEEK_SIGNATURES_FROM    instead of keys: the dist/ folder of a signed release.
#                             This build attaches its signatures and fails unless each
#                             fits this build's bytes: a rebuild that proves itself the
#                             same as the signed release.
#
# When a signature is dated: at SOURCE_DATE_EPOCH, every time stamp of a release, or,
# for a key or certificate made after it (a publisher signs a commit made before the
# key), at the moment the key became valid (signing_date). Either way the same keys
# give the same signatures, and a release is the same bytes each time it is signed.
#
#   signing_settle
#     Says in one line what the release will be signed with, or that it is unsigned,
#     and when the signatures are dated where that is later than SOURCE_DATE_EPOCH.
#     Stops with one line, which names the setting and says that dist/ is as it was,
#     where a key cannot sign when its signatures are dated: a key or certificate that
#     becomes valid only after now, or expired by then or since, one revoked or not for
#     signing, a missing file, a key that is not the certificate's, an OpenPGP key that
#     does not sign a short text (a passphrase no agent holds), an Authenticode key that
#     is not RSA (PKCS#1 v1.5), a token key whose token, object or PIN is not there or
#     not right (a probe is signed with it), no GZPEEK_TIMESTAMP_URL, or a
#     time-stamping server that does not answer a probe in time with a stamp that
#     verifies. Nothing here waits unbounded or asks at a terminal.
#   signing_unexport
#     Keeps the settings in this shell alone: the steps it runs do not inherit them.
#   signing_stopped STATUS
#     For release.sh's exit with STATUS: where that is a failure, says in one line that
#     it stopped and that dist/ is as it was, unless a refusal here said so already.
#   signing_detach, signing_detach_armored, signing_clearsign, signing_public_key
#     The OpenPGP signatures and key: signing-openpgp.sh.
#   signing_authenticode FILE SIGNED
#     The Authenticode signature of a Windows file: signing-authenticode.sh.

# A refusal's line says that dist/ is as it was; where GZPEEK_STOP_SAID names a file
# (release.sh's, which the scripts it runs inherit), it is made, so that the release's
# last line does not say so again.
signing_said_stopped() {
  [ -z "${GZPEEK_STOP_SAID:-}" ] || : >"$GZPEEK_STOP_SAID"
}

signing_fail() {
  echo "release: $1 cannot sign: $2; dist/ is as it was" >&2
  signing_said_stopped
  exit 1
}

signing_misfit() {
  echo "release: GZPEEK_SIGNATURES_FROM: $1; dist/ is as it was" >&2
  signing_said_stopped
  exit 1
}

signing_stopped() {
  [ "$1" -eq 0 ] || [ -e "${GZPEEK_STOP_SAID:-}" ] || echo "release: stopped; dist/ is as it was" >&2
}

# signing_bounded SECONDS COMMAND...: COMMAND with no terminal to ask at (its own
# session) and no standard input, ended after SECONDS.
signing_bounded() {
  local seconds=$1
  shift
  setsid --wait timeout "$seconds" "$@" </dev/null
}

# signing_date VALID_FROM: prints when a key valid from VALID_FROM (seconds since the
# epoch) dates its signatures: SOURCE_DATE_EPOCH, or VALID_FROM where that is later.
signing_date() {
  if [ "$1" -gt "$SOURCE_DATE_EPOCH" ]; then echo "$1"; else echo "$SOURCE_DATE_EPOCH"; fi
}

# signing_said_date SECONDS: the moment as the release's lines give it.
signing_said_date() {
  date -u -d "@$1" '+%F %T UTC'
}

# signing_say_dated DATE WHAT: where DATE is later than SOURCE_DATE_EPOCH, says in one
# line that the signatures are dated then: "WHAT, DATE, after SOURCE_DATE_EPOCH".
signing_say_dated() {
  [ "$1" -gt "$SOURCE_DATE_EPOCH" ] || return 0
  local dated when
  dated=$(signing_said_date "$1")
  when=$(date -u -d "@$SOURCE_DATE_EPOCH" +%F)
  echo "release: $2, $dated, after SOURCE_DATE_EPOCH ($when)"
}

signing_settle() {
  local from=${GZPEEK_SIGNATURES_FROM:-}
  if [ -n "$from" ]; then
    if [ -n "${GZPEEK_GPG_KEY:-}${GZPEEK_AUTHENTICODE_CERT:-}${GZPEEK_AUTHENTICODE_KEY:-}" ]; then
      signing_misfit "it takes the place of the keys, which are set too"
    fi
    [ -f "$from/SHA256SUMS" ] || signing_misfit "$from holds no release"
    GZPEEK_SIGNATURES_FROM=$(cd "$from" && pwd)
    echo "release: unsigned by this build: the signatures of $GZPEEK_SIGNATURES_FROM are attached, each only if it fits"
    # A release's proof is what SHA256SUMS lists and its signature; the apt
    # repository is a channel that moves on, compared only where it is there.
    [ -d "$GZPEEK_SIGNATURES_FROM/apt" ] ||
      echo "release: $GZPEEK_SIGNATURES_FROM holds no apt/: this rebuild makes no apt repository"
    return 0
  fi
  if [ -z "${GZPEEK_GPG_KEY:-}${GZPEEK_AUTHENTICODE_CERT:-}${GZPEEK_AUTHENTICODE_KEY:-}" ]; then
    echo "release: unsigned: no key is set (GZPEEK_GPG_KEY, GZPEEK_AUTHENTICODE_CERT and _KEY)"
    return 0
  fi
  openpgp_settle
  authenticode_settle
}

signing_unexport() {
  export -n GZPEEK_GPG_KEY GNUPGHOME GZPEEK_AUTHENTICODE_CERT GZPEEK_AUTHENTICODE_KEY \
    GZPEEK_PKCS11_MODULE GZPEEK_PKCS11_PIN_FILE GZPEEK_TIMESTAMP_URL GZPEEK_TIMESTAMP_CA GZPEEK_TIMESTAMP_TIMEOUT
}

. "$(dirname "${BASH_SOURCE[0]}")/signing-openpgp.sh"
. "$(dirname "${BASH_SOURCE[0]}")/signing-authenticode.sh"
