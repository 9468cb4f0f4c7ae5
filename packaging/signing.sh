# shellcheck shell=bash
# Sourced by packaging/release.sh and packaging/apt-repository.sh: the release's
# signatures, made with the publisher's keys, or taken from a signed release that this
# build rebuilds. The keys stay where the publisher keeps them: the release holds
# signatures and public keys, never a secret, and nothing here prints one.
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
#   signing_settle
#     Says in one line what the release will be signed with, or that it is unsigned.
#     Stops with one line, which names the setting and says that dist/ is as it was,
#     where a key cannot sign at SOURCE_DATE_EPOCH, every time stamp of a release: a
#     key or certificate made after it, or expired by then or since, one revoked or not
#     for signing, a missing file, a key that is not the certificate's, an OpenPGP key
#     that does not sign a short text (a passphrase no agent holds), an Authenticode
#     key that is not RSA (PKCS#1 v1.5), a token key whose token, object or PIN is not
#     there or not right (a probe is signed with it), no GZPEEK_TIMESTAMP_URL, or a
#     time-stamping server that does not answer a probe in time with a stamp that
#     verifies. Nothing here waits unbounded or asks at a terminal.
#   signing_unexport
#     Keeps the settings in this shell alone: the steps it runs do not inherit them.
#   signing_detach FILE                  FILE.sig, a binary detached signature
#   signing_detach_armored FILE OUT      OUT, an armoured one (the apt Release.gpg)
#   signing_clearsign FILE OUT           OUT, FILE signed inline (the apt InRelease)
#     The OpenPGP signatures, made at SOURCE_DATE_EPOCH; or taken from the signed
#     release, where OUT is the same path under its dist/ (paths here are under the
#     release's folder, .../dist/, from the top folder). Without a key or a signed
#     release, nothing.
#   signing_public_key OUT  the public key as a binary keyring (gpgv, sqv, apt read it)
#   signing_authenticode FILE SIGNED
#     Signs the PE or MSI FILE in place; or attaches the signature of SIGNED, the same
#     file of the signed release, and fails unless the result is SIGNED byte for byte.

signing_fail() {
  echo "release: $1 cannot sign: $2; dist/ is as it was" >&2
  exit 1
}

signing_misfit() {
  echo "release: GZPEEK_SIGNATURES_FROM: $1; dist/ is as it was" >&2
  exit 1
}

# signing_bounded SECONDS COMMAND...: COMMAND with no terminal to ask at (its own
# session) and no standard input, ended after SECONDS.
signing_bounded() {
  local seconds=$1
  shift
  setsid --wait timeout "$seconds" "$@" </dev/null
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

openpgp_settle() {
  if [ -z "${GZPEEK_GPG_KEY:-}" ]; then
    echo "release: no OpenPGP signatures: GZPEEK_GPG_KEY is not set"
    return 0
  fi
  local what=GZPEEK_GPG_KEY
  [ -n "${GNUPGHOME:-}" ] || signing_fail $what "GNUPGHOME does not name the GnuPG home that holds it"
  [ -d "$GNUPGHOME" ] || signing_fail $what "GNUPGHOME is $GNUPGHOME, which is no folder"
  local listing
  listing=$(signing_gpg --batch --with-colons --fixed-list-mode --list-secret-keys -- "$GZPEEK_GPG_KEY" 2>/dev/null) ||
    signing_fail $what "no secret key $GZPEEK_GPG_KEY in $GNUPGHOME"
  # A primary key (sec) or subkey (ssb) that signs: its creation and expiry, and
  # whether it is revoked or expired already, at SOURCE_DATE_EPOCH or since: a key that
  # has expired since would sign a release that its users' tools call expired.
  local when why now
  when=$(date -u -d "@$SOURCE_DATE_EPOCH" +%F)
  now=$(date +%s)
  why=$(awk -F: -v at="$SOURCE_DATE_EPOCH" -v now="$now" -v when="$when" '
    ($1 == "sec" || $1 == "ssb") && $12 ~ /s/ {
      signers++
      if ($2 == "r") { why = "it is revoked"; next }
      if ($6 > at) { why = "it was made after SOURCE_DATE_EPOCH (" when ")"; next }
      if ($7 != "" && $7 <= at) { why = "it had expired by SOURCE_DATE_EPOCH (" when ")"; next }
      if ($7 != "" && $7 <= now) { expired = $7; next }
      usable = 1
    }
    END {
      if (usable) exit 0
      if (expired) why = "expired " expired
      else if (!signers) why = "none of its keys is for signing"
      print why
      exit 1
    }' <<<"$listing") || {
    if [[ $why == "expired "* ]]; then
      local ended
      ended=$(date -u -d "@${why#expired }" '+%F %T UTC')
      why="it has expired: its signing key expired on $ended, after SOURCE_DATE_EPOCH ($when) but before now (gpg --quick-set-expire extends it)"
    fi
    signing_fail $what "$why"
  }
  # The key signs a short text first, at SOURCE_DATE_EPOCH as the release signs, so
  # that one whose passphrase no agent holds stops the release here, not after the
  # build. Without a terminal, where no pinentry can ask, gpg has 15 seconds.
  local limit=() probe said
  [ -t 0 ] || limit=(timeout 15)
  probe=$(mktemp)
  said=$(printf 'Can %s sign?\n' "$GZPEEK_GPG_KEY" | ${limit[@]+"${limit[@]}"} env GNUPGHOME="$GNUPGHOME" gpg --batch --yes \
    --faked-system-time "$SOURCE_DATE_EPOCH!" --local-user "$GZPEEK_GPG_KEY" --detach-sign --output "$probe" 2>&1) || true
  if [ ! -s "$probe" ]; then
    rm -f "$probe"
    said=$(grep -m 1 'failed' <<<"$said" || echo "gpg gave no signature")
    signing_fail $what "it signs nothing here (${said#gpg: }): its passphrase is held by no gpg-agent, which RELEASING.md says how to give it"
  fi
  rm -f "$probe"
  echo "release: SHA256SUMS and the apt repository will be signed by $GZPEEK_GPG_KEY"
}

# signing_apt_signed: true where the apt repository has signatures to carry: a key
# signs it, or the signed release that this build rebuilds holds one.
signing_apt_signed() {
  [ -n "${GZPEEK_GPG_KEY:-}" ] && return 0
  [ -n "${GZPEEK_SIGNATURES_FROM:-}" ] && [ -d "$GZPEEK_SIGNATURES_FROM/apt" ]
}

# signing_gpg ARG...: gpg with the GnuPG home of the settings, which the environment
# no longer carries (signing_unexport).
signing_gpg() {
  GNUPGHOME=$GNUPGHOME gpg "$@"
}

signing_unexport() {
  export -n GZPEEK_GPG_KEY GNUPGHOME GZPEEK_AUTHENTICODE_CERT GZPEEK_AUTHENTICODE_KEY \
    GZPEEK_PKCS11_MODULE GZPEEK_PKCS11_PIN_FILE GZPEEK_TIMESTAMP_URL GZPEEK_TIMESTAMP_CA GZPEEK_TIMESTAMP_TIMEOUT
}

# signing_algorithm: prints the algorithm of the public key (PEM) on standard input;
# nothing where openssl cannot read it, which no caller takes for an RSA key.
signing_algorithm() {
  local parsed
  # shellcheck disable=SC2312 # a pipeline: every script that sources this runs with pipefail
  parsed=$(openssl pkey -pubin -outform DER 2>/dev/null | openssl asn1parse -inform DER 2>/dev/null) || return 0
  awk '/prim: OBJECT/ { sub(/.*prim: OBJECT *:/, ""); print; exit }' <<<"$parsed"
}

# signing_split_certificates FILE DIR: each certificate of the PEM file FILE in a file
# of its own in DIR, DIR/001.pem on, in FILE's order.
signing_split_certificates() {
  awk -v dir="$2" '/-----BEGIN CERTIFICATE-----/ { n++ } n { print > (dir "/" sprintf("%03d", n) ".pem") }' "$1"
}

# signing_authority CERTIFICATE: true where it is a certificate authority's.
signing_authority() {
  local constraints
  constraints=$(openssl x509 -in "$1" -noout -ext basicConstraints 2>/dev/null) || return 1
  [[ $constraints == *CA:TRUE* ]]
}

# signing_token_key: true where GZPEEK_AUTHENTICODE_KEY is a key on a PKCS#11 token.
signing_token_key() {
  [[ ${GZPEEK_AUTHENTICODE_KEY:-} == pkcs11:* ]]
}

# The chain as osslsigncode takes it, the code-signing certificate first, whatever
# the order of the publisher's file: written by authenticode_settle into the folder
# that signing_work names (the release's own).
signing_chain=

authenticode_settle() {
  local cert=${GZPEEK_AUTHENTICODE_CERT:-} key=${GZPEEK_AUTHENTICODE_KEY:-} what=GZPEEK_AUTHENTICODE_CERT
  if [ -z "$cert$key" ]; then
    echo "release: Windows files unsigned: GZPEEK_AUTHENTICODE_CERT and GZPEEK_AUTHENTICODE_KEY are not set"
    return 0
  fi
  [ -n "$cert" ] || signing_fail $what "it is not set, but GZPEEK_AUTHENTICODE_KEY is"
  [ -n "$key" ] || signing_fail GZPEEK_AUTHENTICODE_KEY "it is not set, but GZPEEK_AUTHENTICODE_CERT is"
  [ -r "$cert" ] || signing_fail $what "there is no readable file $cert"
  # The certificates of the file, one a file; the code-signing one is the one that is
  # no certificate authority.
  local split=${signing_work:?}/certificates leaves=() others=() one
  rm -rf "$split"
  mkdir "$split"
  signing_split_certificates "$cert" "$split"
  for one in "$split"/*.pem; do
    [ -f "$one" ] || continue
    openssl x509 -in "$one" -noout 2>/dev/null || signing_fail $what "$cert holds a certificate that openssl cannot read"
    # shellcheck disable=SC2310 # signing_authority: a predicate, called as one
    if signing_authority "$one"; then
      others+=("$one")
    else
      leaves+=("$one")
    fi
  done
  if [ ${#leaves[@]} -ne 1 ]; then
    [ ${#leaves[@]} -ne 0 ] || signing_fail $what "$cert holds no PEM certificate that is not a certificate authority's"
    signing_fail $what "$cert holds ${#leaves[@]} certificates that are no certificate authority's: which one signs?"
  fi
  signing_chain=$signing_work/chain.pem
  cat "${leaves[0]}" ${others[@]+"${others[@]}"} >"$signing_chain"
  local text
  text=$(openssl x509 -in "$signing_chain" -noout -text 2>/dev/null)
  local usage
  usage=$(grep -A1 'X509v3 Extended Key Usage' <<<"$text") || usage=
  [[ $usage == *"Code Signing"* ]] || signing_fail $what "the certificate in $cert is not for code signing"
  local when
  when=$(date -u -d "@$SOURCE_DATE_EPOCH" +%F)
  local dates not_before not_after
  dates=$(openssl x509 -in "$signing_chain" -noout -startdate -enddate)
  not_before=$(sed -n 's/^notBefore=//p' <<<"$dates")
  not_after=$(sed -n 's/^notAfter=//p' <<<"$dates")
  not_before=$(date -u -d "$not_before" +%s)
  not_after=$(date -u -d "$not_after" +%s)
  [ "$not_before" -le "$SOURCE_DATE_EPOCH" ] ||
    signing_fail $what "the certificate is valid only after SOURCE_DATE_EPOCH ($when)"
  [ "$not_after" -gt "$SOURCE_DATE_EPOCH" ] ||
    signing_fail $what "the certificate had expired by SOURCE_DATE_EPOCH ($when)"
  local stamping=
  case "${GZPEEK_TIMESTAMP_URL:-}" in http://* | https://*) stamping=yes ;; esac
  # The server stamps at its own clock, now: the certificate must be valid then too.
  local now
  now=$(date +%s)
  if [ -n "$stamping" ]; then
    local ended
    ended=$(date -u -d "@$not_after" '+%F %T UTC')
    [ "$not_before" -le "$now" ] || signing_fail $what "the certificate is not valid yet, and a time stamp is made now"
    [ "$not_after" -gt "$now" ] ||
      signing_fail $what "the certificate expired on $ended, after SOURCE_DATE_EPOCH ($when): a time stamp made now (GZPEEK_TIMESTAMP_URL) needs it valid now"
  fi
  # The key's public half: from the PEM file, or from the token, whose public object
  # needs no PIN.
  local public shown=$key uri=
  if signing_token_key; then
    shown="the token key $key"
    [ -r "${GZPEEK_PKCS11_MODULE:-}" ] ||
      signing_fail GZPEEK_PKCS11_MODULE "a token key needs the token's PKCS#11 module, and ${GZPEEK_PKCS11_MODULE:-nothing} is no readable file"
    [ -r "${GZPEEK_PKCS11_PIN_FILE:-}" ] ||
      signing_fail GZPEEK_PKCS11_PIN_FILE "a token key needs a file that holds its PIN, and ${GZPEEK_PKCS11_PIN_FILE:-nothing} is no readable file"
    uri=${key//;type=private/}
    uri=${uri//;type=public/}
    # Its refusal ends only the substitution: the release ends with it.
    public=$(signing_token_public "$uri") || exit 1
  else
    [ -r "$key" ] || signing_fail GZPEEK_AUTHENTICODE_KEY "there is no readable file $key"
    openssl pkey -in "$key" -passin pass: -noout 2>/dev/null ||
      signing_fail GZPEEK_AUTHENTICODE_KEY "$key holds no key that opens without a passphrase"
    public=$(openssl pkey -in "$key" -pubout 2>/dev/null)
  fi
  # A PKCS#1 v1.5 RSA signature is the same bytes each time; an ECDSA or RSA-PSS one is
  # not, and a release must be.
  local algorithm
  algorithm=$(signing_algorithm <<<"$public")
  [ "$algorithm" != rsassaPss ] ||
    signing_fail GZPEEK_AUTHENTICODE_KEY "$shown is an RSA-PSS key, whose signatures differ each time: a release needs an RSA key (rsaEncryption)"
  [ "$algorithm" = rsaEncryption ] ||
    signing_fail GZPEEK_AUTHENTICODE_KEY "$shown is not an RSA key, whose signatures alone are reproducible"
  local certified subject
  certified=$(openssl x509 -in "$signing_chain" -noout -pubkey)
  [ "$public" = "$certified" ] ||
    signing_fail GZPEEK_AUTHENTICODE_KEY "$shown is not the key of the certificate in $cert"
  # The token signs a probe with its PIN, as each signing will: a wrong PIN spends
  # one of the token's tries here, before the build, not after it.
  [ -z "$uri" ] || signing_token_probe "$uri" "$public"
  case "${GZPEEK_TIMESTAMP_URL:-}" in
  none | http://* | https://*) ;;
  "")
    signing_fail GZPEEK_TIMESTAMP_URL "it is not set: name an RFC 3161 time-stamping server, so that the signatures outlive the certificate, or set it to none"
    ;;
  *)
    signing_fail GZPEEK_TIMESTAMP_URL "$GZPEEK_TIMESTAMP_URL is neither an http(s) address nor none"
    ;;
  esac
  [ -z "$stamping" ] || timestamp_probe "$cert"
  subject=$(openssl x509 -in "$signing_chain" -noout -subject -nameopt oneline)
  [[ $subject =~ ^subject=\ *(.*)$ ]] && subject=${BASH_REMATCH[1]}
  if [ -n "$stamping" ]; then
    echo "release: gzpeek.exe and the MSIs will be signed for $subject, time-stamped by $GZPEEK_TIMESTAMP_URL"
  else
    local until
    until=$(date -u -d "@$not_after" +%F)
    echo "release: gzpeek.exe and the MSIs will be signed for $subject, without a time stamp: the signatures end when the certificate does ($until)"
  fi
}

# signing_engine LOG COMMAND...: openssl COMMAND with the token's PKCS#11 engine,
# bounded, its messages in LOG. libp11 may ask for a PIN, or crash, where a token or
# object is missing: neither reaches the caller, who reads LOG.
signing_engine() {
  local log=$1
  shift
  PKCS11_MODULE_PATH=$GZPEEK_PKCS11_MODULE signing_bounded 30 openssl "$@" 2>"$log"
}

# signing_token_public URI: prints the token's public key (PEM) that URI names; stops
# the release, saying what is missing, where there is none.
signing_token_public() {
  local log=${signing_work:?}/token-public.log read=
  read=$(signing_engine "$log" pkey -engine pkcs11 -inform engine -pubin -in "$1;type=public" -pubout) || read=
  read=$(sed -n '/-----BEGIN PUBLIC KEY-----/,/-----END PUBLIC KEY-----/p' <<<"$read")
  if [ -z "$read" ]; then
    if grep -q 'No matching initialized token' "$log"; then
      signing_fail GZPEEK_AUTHENTICODE_KEY "GZPEEK_PKCS11_MODULE ($GZPEEK_PKCS11_MODULE) finds no token that $1 names: is the token there, and its module set up (SoftHSM2 reads the configuration that SOFTHSM2_CONF names)?"
    fi
    signing_fail GZPEEK_AUTHENTICODE_KEY "the token that GZPEEK_PKCS11_MODULE reaches holds no key $1 (a public key object of that label or id)"
  fi
  echo "$read"
}

# signing_token_probe URI PUBLIC: the token's private key signs a probe with the PIN
# of GZPEEK_PKCS11_PIN_FILE, and PUBLIC verifies that signature.
signing_token_probe() {
  local probe=${signing_work:?}/token-probe log=$signing_work/token-probe.log
  printf 'Can the token sign?\n' | openssl dgst -sha256 -binary >"$probe.digest"
  echo "$2" >"$probe.public"
  if ! signing_engine "$log" pkeyutl -engine pkcs11 -keyform engine -inkey "$1;type=private" \
    -passin "file:$GZPEEK_PKCS11_PIN_FILE" -sign -pkeyopt digest:sha256 -in "$probe.digest" -out "$probe.sig" >/dev/null ||
    [ ! -s "$probe.sig" ]; then
    if grep -q 'PIN incorrect' "$log"; then
      signing_fail GZPEEK_PKCS11_PIN_FILE "the token refuses the PIN in $GZPEEK_PKCS11_PIN_FILE (each wrong PIN spends one of its tries)"
    elif grep -q 'PIN locked' "$log"; then
      signing_fail GZPEEK_PKCS11_PIN_FILE "the token's PIN is locked: its security officer must unlock it"
    fi
    local why
    why=$(grep -m 1 -iE 'error|fail' "$log") || why="no signature"
    signing_fail GZPEEK_AUTHENTICODE_KEY "$1 signs no probe with the PIN of GZPEEK_PKCS11_PIN_FILE: $why"
  fi
  openssl pkeyutl -verify -pubin -inkey "$probe.public" -pkeyopt digest:sha256 -in "$probe.digest" \
    -sigfile "$probe.sig" >/dev/null 2>&1 ||
    signing_fail GZPEEK_AUTHENTICODE_KEY "the private key of $1 is not that of its public key object"
}

# signing_authorities CERT: $signing_work/authorities.pem, the certificate authorities
# that a time stamp may chain to: those of CERT's file, the system's, and
# GZPEEK_TIMESTAMP_CA's. verify-release.sh holds the release to the same ones.
signing_authorities() {
  local out=${signing_work:?}/authorities.pem dir=$signing_work/authorities one
  rm -rf "$dir"
  mkdir "$dir"
  signing_split_certificates "$1" "$dir"
  : >"$out"
  for one in "$dir"/*.pem; do
    # shellcheck disable=SC2310 # signing_authority: a predicate, called as one
    if [ -f "$one" ] && signing_authority "$one"; then cat "$one" >>"$out"; fi
  done
  if [ -n "${GZPEEK_TIMESTAMP_CA:-}" ]; then
    openssl x509 -in "$GZPEEK_TIMESTAMP_CA" -noout 2>/dev/null ||
      signing_fail GZPEEK_TIMESTAMP_CA "$GZPEEK_TIMESTAMP_CA holds no PEM certificate"
    cat "$GZPEEK_TIMESTAMP_CA" >>"$out"
  fi
  [ ! -r /etc/ssl/certs/ca-certificates.crt ] || cat /etc/ssl/certs/ca-certificates.crt >>"$out"
}

# timestamp_probe CERT: the time-stamping server answers a request within
# GZPEEK_TIMESTAMP_TIMEOUT seconds, with a stamp that verifies up to the authorities
# (signing_authorities CERT).
timestamp_probe() {
  local seconds=${GZPEEK_TIMESTAMP_TIMEOUT:-30} dir=${signing_work:?}/timestamp said
  [[ $seconds =~ ^[1-9][0-9]*$ ]] || signing_fail GZPEEK_TIMESTAMP_TIMEOUT "$seconds is no number of seconds"
  signing_authorities "$1"
  rm -rf "$dir"
  mkdir "$dir"
  printf 'Does %s stamp?\n' "$GZPEEK_TIMESTAMP_URL" >"$dir/data"
  openssl ts -query -data "$dir/data" -sha256 -cert -out "$dir/query" 2>/dev/null
  said=$(curl --silent --show-error --fail --max-time "$seconds" -H 'Content-Type: application/timestamp-query' \
    --data-binary "@$dir/query" -o "$dir/reply" -- "$GZPEEK_TIMESTAMP_URL" 2>&1 </dev/null) ||
    signing_fail GZPEEK_TIMESTAMP_URL "$GZPEEK_TIMESTAMP_URL gave no answer to a time-stamp request within $seconds s (${said:-no word}): is it an RFC 3161 server, and does it run?"
  said=$(openssl ts -verify -queryfile "$dir/query" -in "$dir/reply" -CAfile "$signing_work/authorities.pem" 2>&1) || {
    said=$(grep -m 1 -iE 'error|fail' <<<"$said") || said="no stamp"
    signing_fail GZPEEK_TIMESTAMP_URL "$GZPEEK_TIMESTAMP_URL answers with no time stamp that verifies up to the authorities of $1, the system's or GZPEEK_TIMESTAMP_CA (${said}): name its authority in GZPEEK_TIMESTAMP_CA"
  }
}

# openpgp_sign FILE OUT GPG_OPTION...: with the clock frozen at SOURCE_DATE_EPOCH (the
# !), so that the signature's time stamp, and with it its bytes, are the same each run.
openpgp_sign() {
  local file=$1 out=$2 said
  shift 2
  said=$(signing_gpg --batch --no-tty --quiet --yes --faked-system-time "$SOURCE_DATE_EPOCH!" --local-user "$GZPEEK_GPG_KEY" \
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
    local signed
    signed=$(mktemp -d)
    gpgv --keyring "$GZPEEK_SIGNATURES_FROM/gzpeek-release-key.gpg" --output "$signed/text" "$2" 2>/dev/null ||
      { rm -rf "$signed"; signing_misfit "its ${2##*dist/} does not verify with its gzpeek-release-key.gpg"; }
    cmp -s "$signed/text" "$1" ||
      { rm -rf "$signed"; signing_misfit "its ${2##*dist/} signs another text than this build's ${1##*dist/}"; }
    rm -rf "$signed"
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
    signing_gpg --batch --export --export-options export-minimal -- "$GZPEEK_GPG_KEY" >"$1"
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
    # SHA-256, the digest Windows asks of Authenticode now, for the signature and its
    # time stamp; the signing time frozen at SOURCE_DATE_EPOCH, so that an unstamped
    # signature is the same bytes each run.
    local key=(-key "$GZPEEK_AUTHENTICODE_KEY") stamp=()
    if signing_token_key; then
      key=(-pkcs11module "$GZPEEK_PKCS11_MODULE" -key "$GZPEEK_AUTHENTICODE_KEY" -readpass "$GZPEEK_PKCS11_PIN_FILE")
    fi
    [ "$GZPEEK_TIMESTAMP_URL" = none ] || stamp=(-ts "$GZPEEK_TIMESTAMP_URL")
    # osslsigncode waits on a server for ever: each signing is bounded, long enough
    # for the server's answer (it may ask twice) and the token's work.
    local seconds=$((2 * ${GZPEEK_TIMESTAMP_TIMEOUT:-30} + 30)) status=0
    said=$(signing_bounded "$seconds" osslsigncode sign -certs "$signing_chain" "${key[@]}" -h sha256 -n gzpeek \
      -time "$SOURCE_DATE_EPOCH" ${stamp[@]+"${stamp[@]}"} -in "$file" -out "$file.signed" 2>&1) || status=$?
    if [ "$status" -ne 0 ]; then
      echo "$said" | tail -n 12 >&2
      [ "$status" -ne 124 ] ||
        signing_fail GZPEEK_TIMESTAMP_URL "osslsigncode had no answer within $seconds s signing ${file##*/}"
      if [ ${#stamp[@]} -gt 0 ] && grep -qiE 'timestamp|-t. option' <<<"$said"; then
        signing_fail GZPEEK_TIMESTAMP_URL "osslsigncode could not time-stamp ${file##*/} (above)"
      fi
      signing_fail GZPEEK_AUTHENTICODE_CERT "osslsigncode could not sign ${file##*/} (above)"
    fi
  else
    return 0
  fi
  mv "$file.signed" "$file"
}
