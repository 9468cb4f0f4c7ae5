# shellcheck shell=bash
# Sourced by packaging/signing.sh, which holds the settings, refusals and bounds that
# both kinds of signature share: the Authenticode signatures of gzpeek.exe and the
# MSIs, made with GZPEEK_AUTHENTICODE_CERT and _KEY (a PEM file, or a key on a PKCS#11
# token) and time-stamped by GZPEEK_TIMESTAMP_URL, or attached from the signed release
# that GZPEEK_SIGNATURES_FROM names.
#
#   authenticode_settle
#     signing_settle's part for the certificate and its key: checks them (a token's key
#     signs a probe), asks the time-stamping server for a stamp of a probe, and sets
#     signing_chain and authenticode_date (signing_date of the certificate's start).
#   signing_authorities CERT
#     $signing_work/authorities.pem, the authorities that a time stamp may chain to
#     (verify-release.sh takes the same).
#   signing_authenticode FILE SIGNED
#     Signs the PE or MSI FILE in place; or attaches the signature of SIGNED, the same
#     file of the signed release, and fails unless the result is SIGNED byte for byte.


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
# that signing_work names (the release's own). When its signatures are dated:
# signing_date of the certificate's start.
signing_chain=''
authenticode_date=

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
  # The signatures are dated at SOURCE_DATE_EPOCH or, for a certificate issued after
  # it, at its start (signing_date): the certificate must be valid then, and not start
  # after now, which would date them in the future.
  local now
  now=$(date +%s)
  if [ "$not_before" -gt "$now" ]; then
    local starts
    starts=$(signing_said_date "$not_before")
    signing_fail $what "the certificate is valid only from $starts, after now: its signatures would be dated in the future"
  fi
  authenticode_date=$(signing_date "$not_before")
  [ "$not_after" -gt "$authenticode_date" ] ||
    signing_fail $what "the certificate had expired by SOURCE_DATE_EPOCH ($when)"
  local stamping=
  case "${GZPEEK_TIMESTAMP_URL:-}" in http://* | https://*) stamping=yes ;; esac
  # The server stamps at its own clock, now: the certificate must be valid then too.
  if [ -n "$stamping" ]; then
    local ended
    ended=$(signing_said_date "$not_after")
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
  signing_say_dated "$authenticode_date" "the Authenticode signatures are dated at the certificate's start"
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
      # A token of another label, or none at all: the module's own list tells which.
      local listed labels
      listed=$(signing_bounded 30 p11tool --provider "$GZPEEK_PKCS11_MODULE" --list-tokens 2>/dev/null) || listed=
      labels=$(awk 'sub(/^[[:space:]]*Label: /, "") { printf "%s%s", (n++ ? ", " : ""), $0 }' <<<"$listed")
      if [ -n "$labels" ]; then
        signing_fail GZPEEK_AUTHENTICODE_KEY "GZPEEK_PKCS11_MODULE ($GZPEEK_PKCS11_MODULE) finds no token that $1 names; the tokens it finds are labelled: $labels"
      fi
      local conf=
      [[ $GZPEEK_PKCS11_MODULE != *softhsm* ]] ||
        conf=" (SoftHSM2 reads the configuration that SOFTHSM2_CONF names, which is ${SOFTHSM2_CONF:-not set})"
      signing_fail GZPEEK_AUTHENTICODE_KEY "GZPEEK_PKCS11_MODULE ($GZPEEK_PKCS11_MODULE) finds no token at all: is the token there, and its module set up$conf?"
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
  local status=0
  said=$(curl --silent --show-error --fail --max-time "$seconds" -H 'Content-Type: application/timestamp-query' \
    --data-binary "@$dir/query" -o "$dir/reply" -- "$GZPEEK_TIMESTAMP_URL" 2>&1 </dev/null) || status=$?
  # curl's own codes: 28, the time ran out; 7, nothing took the connection.
  case "$status" in
  0) ;;
  28) signing_fail GZPEEK_TIMESTAMP_URL "$GZPEEK_TIMESTAMP_URL gave no answer to a time-stamp request within $seconds s (${said:-no word}): is it an RFC 3161 server, and does it run?" ;;
  7) signing_fail GZPEEK_TIMESTAMP_URL "$GZPEEK_TIMESTAMP_URL refused the connection (${said:-no word}): does the server run there?" ;;
  *) signing_fail GZPEEK_TIMESTAMP_URL "$GZPEEK_TIMESTAMP_URL answered no time-stamp request (${said:-no word}): is it an RFC 3161 server?" ;;
  esac
  said=$(openssl ts -verify -queryfile "$dir/query" -in "$dir/reply" -CAfile "$signing_work/authorities.pem" 2>&1) || {
    said=$(grep -m 1 -iE 'error|fail' <<<"$said") || said="no stamp"
    signing_fail GZPEEK_TIMESTAMP_URL "$GZPEEK_TIMESTAMP_URL answers with no time stamp that verifies up to the authorities of $1, the system's or GZPEEK_TIMESTAMP_CA (${said}): name its authority in GZPEEK_TIMESTAMP_CA"
  }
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
      [ -z "$said" ] || echo "$said" | tail -n 5 >&2
      signing_misfit "this build's $(basename "$signed"), with the signed one's signature attached, is not the signed one: the builds differ (osslsigncode above)"
    fi
  elif [ -n "${GZPEEK_AUTHENTICODE_CERT:-}" ]; then
    # SHA-256, the digest Windows asks of Authenticode now, for the signature and its
    # time stamp; the signing time frozen at authenticode_date, so that an unstamped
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
      -time "$authenticode_date" ${stamp[@]+"${stamp[@]}"} -in "$file" -out "$file.signed" 2>&1) || status=$?
    if [ "$status" -ne 0 ]; then
      [ -z "$said" ] || echo "$said" | tail -n 12 >&2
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
