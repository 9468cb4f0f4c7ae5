# shellcheck shell=bash
# Sourced by packaging/release.sh and packaging/apt-repository.sh: the release's
# signatures, made with the publisher's keys, or taken from a signed release that this
# build rebuilds. The keys stay where the publisher keeps them: the release holds
# signatures and public keys, never a secret, and nothing here prints one.
#
# The settings (the environment):
#   GZPEEK_GPG_KEY            fingerprint of an OpenPGP key in the GnuPG home that
#                             GNUPGHOME names: signs SHA256SUMS and the apt repository
#   GZPEEK_AUTHENTICODE_CERT  PEM file, the code-signing certificate first, then its chain
#   GZPEEK_AUTHENTICODE_KEY   its RSA key, PEM, without a passphrase: signs gzpeek.exe
#                             and the MSIs
#   GZPEEK_TIMESTAMP_URL      optional: a time-stamping server for the Authenticode
#                             signatures (a time-stamped release is not reproducible)
#   GZPEEK_SIGNATURES_FROM    instead of keys: the dist/ folder of a signed release.
#                             This build attaches its signatures and fails unless each
#                             fits this build's bytes: a rebuild that proves itself the
#                             same as the signed release.
#
#   signing_settle
#     Says in one line what the release will be signed with, or that it is unsigned.
#     Stops with one line where a key cannot sign at SOURCE_DATE_EPOCH, every time
#     stamp of a release: a key or certificate made after it, or expired by then, one
#     revoked or not for signing, a missing file, a key that is not the certificate's,
#     an OpenPGP key that does not sign a short text now (a passphrase no agent holds).
#   signing_detach FILE                  FILE.sig, a binary detached signature
#   signing_detach_armored FILE OUT      OUT, an armoured one (the apt Release.gpg)
#   signing_clearsign FILE OUT           OUT, FILE signed inline (the apt InRelease)
#     The OpenPGP signatures, made at SOURCE_DATE_EPOCH; or taken from the signed
#     release, where OUT is the same path under its dist/ (paths here are under the
#     release's folder, .../dist/, from the top folder). Without a key or a signed release, nothing.
#   signing_public_key OUT  the public key as a binary keyring (gpgv, sqv, apt read it)
#   signing_authenticode FILE SIGNED
#     Signs the PE or MSI FILE in place; or attaches the signature of SIGNED, the same
#     file of the signed release, and fails unless the result is SIGNED byte for byte.

signing_fail() {
  echo "release: $1 cannot sign: $2" >&2
  exit 1
}

signing_misfit() {
  echo "release: GZPEEK_SIGNATURES_FROM: $1" >&2
  exit 1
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
    return 0
  fi
  if [ -z "${GZPEEK_GPG_KEY:-}${GZPEEK_AUTHENTICODE_CERT:-}${GZPEEK_AUTHENTICODE_KEY:-}" ]; then
    echo "release: unsigned: no key is set (GZPEEK_GPG_KEY, GZPEEK_AUTHENTICODE_CERT and _KEY)"
    return 0
  fi
  openpgp_settle
  authenticode_settle
}

openpgp_settle() {
  if [ -z "${GZPEEK_GPG_KEY:-}" ]; then
    echo "release: no OpenPGP signatures: GZPEEK_GPG_KEY is not set"
    return 0
  fi
  local what=GZPEEK_GPG_KEY
  [ -n "${GNUPGHOME:-}" ] || signing_fail $what "GNUPGHOME does not name the GnuPG home that holds it"
  [ -d "$GNUPGHOME" ] || signing_fail $what "GNUPGHOME is $GNUPGHOME, which is no folder"
  local listing
  listing=$(gpg --batch --with-colons --fixed-list-mode --list-secret-keys -- "$GZPEEK_GPG_KEY" 2>/dev/null) ||
    signing_fail $what "no secret key $GZPEEK_GPG_KEY in $GNUPGHOME"
  # A primary key (sec) or subkey (ssb) that signs: its creation and expiry, and
  # whether it is revoked or expired already.
  local when why
  when=$(date -u -d "@$SOURCE_DATE_EPOCH" +%F)
  why=$(awk -F: -v at="$SOURCE_DATE_EPOCH" -v when="$when" '
    ($1 == "sec" || $1 == "ssb") && $12 ~ /s/ {
      signers++
      if ($2 == "r") { why = "it is revoked"; next }
      if ($6 > at) { why = "it was made after SOURCE_DATE_EPOCH (" when ")"; next }
      if ($7 != "" && $7 <= at) { why = "it had expired by SOURCE_DATE_EPOCH (" when ")"; next }
      usable = 1
    }
    END {
      if (usable) exit 0
      if (!signers) why = "none of its keys is for signing"
      print why
      exit 1
    }' <<<"$listing") || signing_fail $what "$why"
  # The key signs a short text now, so that one whose passphrase no agent holds stops
  # the release here, not after the build. Without a terminal, where no pinentry can
  # ask, gpg has 15 seconds.
  local limit=() probe said
  [ -t 0 ] || limit=(timeout 15)
  probe=$(mktemp)
  said=$(printf 'Can %s sign?\n' "$GZPEEK_GPG_KEY" | ${limit[@]+"${limit[@]}"} gpg --batch --yes \
    --local-user "$GZPEEK_GPG_KEY" --detach-sign --output "$probe" 2>&1) || true
  if [ ! -s "$probe" ]; then
    rm -f "$probe"
    said=$(grep -m 1 'failed' <<<"$said" || echo "gpg gave no signature")
    signing_fail $what "it signs nothing here (${said#gpg: }): its passphrase is held by no gpg-agent, which RELEASING.md says how to give it"
  fi
  rm -f "$probe"
  echo "release: SHA256SUMS and the apt repository will be signed by $GZPEEK_GPG_KEY"
}

authenticode_settle() {
  local cert=${GZPEEK_AUTHENTICODE_CERT:-} key=${GZPEEK_AUTHENTICODE_KEY:-} what=GZPEEK_AUTHENTICODE_CERT
  if [ -z "$cert$key" ]; then
    echo "release: Windows files unsigned: GZPEEK_AUTHENTICODE_CERT and GZPEEK_AUTHENTICODE_KEY are not set"
    return 0
  fi
  [ -n "$cert" ] || signing_fail $what "it is not set, but GZPEEK_AUTHENTICODE_KEY is"
  [ -n "$key" ] || signing_fail GZPEEK_AUTHENTICODE_KEY "it is not set, but GZPEEK_AUTHENTICODE_CERT is"
  [ -r "$cert" ] || signing_fail $what "there is no readable file $cert"
  [ -r "$key" ] || signing_fail GZPEEK_AUTHENTICODE_KEY "there is no readable file $key"
  local text
  text=$(openssl x509 -in "$cert" -noout -text 2>/dev/null) || signing_fail $what "$cert holds no PEM certificate"
  grep -A1 'X509v3 Extended Key Usage' <<<"$text" | grep -q 'Code Signing' ||
    signing_fail $what "the certificate in $cert is not for code signing"
  local when
  when=$(date -u -d "@$SOURCE_DATE_EPOCH" +%F)
  local not_before not_after
  not_before=$(date -u -d "$(openssl x509 -in "$cert" -noout -startdate | cut -d= -f2)" +%s)
  not_after=$(date -u -d "$(openssl x509 -in "$cert" -noout -enddate | cut -d= -f2)" +%s)
  [ "$not_before" -le "$SOURCE_DATE_EPOCH" ] ||
    signing_fail $what "the certificate is valid only after SOURCE_DATE_EPOCH ($when)"
  [ "$not_after" -gt "$SOURCE_DATE_EPOCH" ] ||
    signing_fail $what "the certificate had expired by SOURCE_DATE_EPOCH ($when)"
  openssl pkey -in "$key" -passin pass: -noout 2>/dev/null ||
    signing_fail GZPEEK_AUTHENTICODE_KEY "$key holds no key that opens without a passphrase"
  # An RSA signature is the same bytes each time; an ECDSA one is not, and a release
  # must be.
  openssl pkey -in "$key" -noout -text 2>/dev/null | grep -q '^Private-Key: ([0-9]* bit, 2 primes)' ||
    signing_fail GZPEEK_AUTHENTICODE_KEY "$key is not an RSA key, whose signatures alone are reproducible"
  [ "$(openssl pkey -in "$key" -pubout 2>/dev/null)" = "$(openssl x509 -in "$cert" -noout -pubkey)" ] ||
    signing_fail GZPEEK_AUTHENTICODE_KEY "$key is not the key of the certificate in $cert"
  echo "release: gzpeek.exe and the MSIs will be signed for $(openssl x509 -in "$cert" -noout -subject -nameopt oneline | sed 's/^subject= *//')"
}

# openpgp_sign FILE OUT GPG_OPTION...: with the clock frozen at SOURCE_DATE_EPOCH (the
# !), so that the signature's time stamp, and with it its bytes, are the same each run.
openpgp_sign() {
  local file=$1 out=$2 said
  shift 2
  said=$(gpg --batch --no-tty --quiet --yes --faked-system-time "$SOURCE_DATE_EPOCH!" --local-user "$GZPEEK_GPG_KEY" \
    --digest-algo SHA512 "$@" --output "$out" -- "$file" 2>&1) ||
    { echo "$said" >&2; signing_fail GZPEEK_GPG_KEY "gpg could not sign $(basename "$file") (above)"; }
}

# signing_taken: true where the signed release has OpenPGP signatures to take (a
# release signed for Windows alone has none).
signing_taken() {
  [ -n "${GZPEEK_SIGNATURES_FROM:-}" ] && [ -f "$GZPEEK_SIGNATURES_FROM/gzpeek-release-key.gpg" ]
}

# signing_take OUT: copies OUT (a path under dist/) from the signed release.
signing_take() {
  local out=$1 from=$GZPEEK_SIGNATURES_FROM/${1#*dist/}
  [ -f "$from" ] || signing_misfit "the signed release has no ${1#*dist/}"
  cp "$from" "$out"
}

# signing_fits SIGNATURE FILE: the taken signature is over this build's FILE, by the
# signed release's own key.
signing_fits() {
  gpgv --keyring "$GZPEEK_SIGNATURES_FROM/gzpeek-release-key.gpg" "$@" >/dev/null 2>&1 ||
    signing_misfit "its ${1##*dist/} is not a signature of this build's ${2##*dist/}: the builds differ"
}

signing_detach() {
  if signing_taken; then
    signing_take "$1.sig" && signing_fits "$1.sig" "$1"
  elif [ -n "${GZPEEK_GPG_KEY:-}" ]; then
    openpgp_sign "$1" "$1.sig" --detach-sign
  fi
}

signing_detach_armored() {
  if signing_taken; then
    signing_take "$2" && signing_fits "$2" "$1"
  elif [ -n "${GZPEEK_GPG_KEY:-}" ]; then
    openpgp_sign "$1" "$2" --detach-sign --armor
  fi
}

signing_clearsign() {
  if signing_taken; then
    signing_take "$2"
    signing_fits "$2"
    # The text it signs must be this build's, not only validly signed.
    gpgv --keyring "$GZPEEK_SIGNATURES_FROM/gzpeek-release-key.gpg" --output - "$2" 2>/dev/null | cmp -s - "$1" ||
      signing_misfit "its ${2##*dist/} signs another text than this build's ${1##*dist/}"
  elif [ -n "${GZPEEK_GPG_KEY:-}" ]; then
    openpgp_sign "$1" "$2" --clearsign
  fi
}

signing_public_key() {
  if signing_taken; then
    signing_take "$1"
  elif [ -n "${GZPEEK_GPG_KEY:-}" ]; then
    # The public key alone, without third-party signatures: what users compare with
    # the published fingerprint.
    gpg --batch --export --export-options export-minimal -- "$GZPEEK_GPG_KEY" >"$1"
    [ -s "$1" ] || signing_fail GZPEEK_GPG_KEY "gpg exported no public key"
  fi
}

signing_authenticode() {
  local file=$1 signed=$2 said
  if [ -n "${GZPEEK_SIGNATURES_FROM:-}" ]; then
    rm -f "$file.p7" "$file.chain" "$file.signed"
    if ! osslsigncode extract-signature -pem -in "$signed" -out "$file.p7" >/dev/null 2>&1; then
      # A release not signed for Windows: its file is this build's as it is.
      rm -f "$file.p7"
      cmp -s "$file" "$signed" || signing_misfit "this build's $(basename "$signed") is not the release's: the builds differ"
      return 0
    fi
    # The proof is the result: this build's file with the signature attached must be
    # the signed file, byte for byte. attach-signature's own check of the chain (to
    # the certificates the signature carries) may fail on a rebuild's clock, under
    # faketime or after the certificate expired, so its status is only reported.
    { openssl pkcs7 -in "$file.p7" -print_certs && cat /etc/ssl/certs/ca-certificates.crt; } >"$file.chain" 2>/dev/null || true
    said=$(osslsigncode attach-signature -sigin "$file.p7" -CAfile "$file.chain" -time "$SOURCE_DATE_EPOCH" \
      -in "$file" -out "$file.signed" 2>&1) || true
    rm -f "$file.p7" "$file.chain"
    if ! cmp -s "$file.signed" "$signed"; then
      echo "$said" | tail -n 5 >&2
      signing_misfit "this build's $(basename "$signed"), with the signed one's signature attached, is not the signed one: the builds differ (osslsigncode above)"
    fi
  elif [ -n "${GZPEEK_AUTHENTICODE_CERT:-}" ]; then
    # SHA-256, the digest Windows asks of Authenticode now; the signing time frozen at
    # SOURCE_DATE_EPOCH unless a server stamps it.
    local stamp=(-time "$SOURCE_DATE_EPOCH")
    [ -z "${GZPEEK_TIMESTAMP_URL:-}" ] || stamp=(-ts "$GZPEEK_TIMESTAMP_URL")
    said=$(osslsigncode sign -certs "$GZPEEK_AUTHENTICODE_CERT" -key "$GZPEEK_AUTHENTICODE_KEY" -h sha256 \
      -n gzpeek "${stamp[@]}" -in "$file" -out "$file.signed" 2>&1) ||
      { echo "$said" >&2; signing_fail GZPEEK_AUTHENTICODE_CERT "osslsigncode could not sign $(basename "$file") (above)"; }
  else
    return 0
  fi
  mv "$file.signed" "$file"
}
