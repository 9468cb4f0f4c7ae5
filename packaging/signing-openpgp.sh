# shellcheck shell=bash
# Sourced by packaging/signing.sh, which holds the settings, refusals and bounds that
# both kinds of signature share: the OpenPGP signatures of SHA256SUMS and the apt
# repository, made with GZPEEK_GPG_KEY, or taken from the signed release that
# GZPEEK_SIGNATURES_FROM names.
#
#   openpgp_settle
#     signing_settle's part for the OpenPGP key: checks it, and sets openpgp_date, when
#     its signatures are dated (signing_date: SOURCE_DATE_EPOCH, or the signing key's
#     making where that is later).
#   signing_detach FILE                  FILE.sig, a binary detached signature
#   signing_detach_armored FILE OUT      OUT, an armoured one (the apt Release.gpg)
#   signing_clearsign FILE OUT           OUT, FILE signed inline (the apt InRelease)
#     The OpenPGP signatures, dated at openpgp_date; or taken from the signed release,
#     where OUT is the same path under its dist/ (paths here are under the release's
#     folder, .../dist/, from the top folder). Without a key or a signed release,
#     nothing.
#   signing_public_key OUT  the public key as a binary keyring (gpgv, sqv, apt read it)
#   signing_apt_signed
#     True where the apt repository has signatures to carry.

openpgp_date=

# openpgp_key_state: reads gpg's --with-colons listing of the key on standard input;
# prints "usable MADE", MADE the making of the newest key that signs and is valid now
# (gpg signs with the newest that is valid then), or why none is: "future MADE",
# "expired ENDED", "before", "revoked" or "none".
openpgp_key_state() {
  local now
  now=$(date +%s)
  awk -F: -v at="$SOURCE_DATE_EPOCH" -v now="$now" '
    ($1 == "sec" || $1 == "ssb") && $12 ~ /s/ {
      if ($2 == "r") { revoked = 1; next }
      if ($6 > now) { future = $6; next }
      if ($7 != "" && $7 <= at) { before = 1; next }
      if ($7 != "" && $7 <= now) { expired = $7; next }
      if ($6 >= made) made = $6
      usable = 1
    }
    END {
      if (usable) print "usable", made
      else if (future) print "future", future
      else if (expired) print "expired", expired
      else if (before) print "before"
      else if (revoked) print "revoked"
      else print "none"
    }'
}

# openpgp_key_date: sets openpgp_date, when GZPEEK_GPG_KEY's signatures are dated: at
# SOURCE_DATE_EPOCH, or at the making of its newest key that signs, where later.
openpgp_key_date() {
  local listing found made
  listing=$(signing_gpg --batch --with-colons --fixed-list-mode --list-secret-keys -- "$GZPEEK_GPG_KEY" 2>/dev/null) ||
    signing_fail GZPEEK_GPG_KEY "no secret key $GZPEEK_GPG_KEY in $GNUPGHOME"
  found=$(openpgp_key_state <<<"$listing")
  read -r found made <<<"$found"
  [ "$found" = usable ] || signing_fail GZPEEK_GPG_KEY "it cannot sign now ($found)"
  openpgp_date=$(signing_date "$made")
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
  # It must be valid from its signatures' date until now: one that has expired since
  # would sign a release that its users' tools call expired, and one made after now
  # would date its signatures in the future.
  local when found made
  when=$(date -u -d "@$SOURCE_DATE_EPOCH" +%F)
  found=$(openpgp_key_state <<<"$listing")
  read -r found made <<<"$found"
  case "$found" in
  usable) ;;
  future)
    local said
    said=$(signing_said_date "$made")
    signing_fail $what "it was made on $said, after now: its signatures would be dated in the future"
    ;;
  expired)
    local ended
    ended=$(signing_said_date "$made")
    signing_fail $what "it has expired: its signing key expired on $ended, after SOURCE_DATE_EPOCH ($when) but before now (gpg --quick-set-expire extends it)"
    ;;
  before) signing_fail $what "it had expired by SOURCE_DATE_EPOCH ($when)" ;;
  revoked) signing_fail $what "it is revoked" ;;
  *) signing_fail $what "none of its keys is for signing" ;;
  esac
  openpgp_date=$(signing_date "$made")
  # The key signs a short text first, dated as the release's signatures are, so
  # that one whose passphrase no agent holds stops the release here, not after the
  # build. Without a terminal, where no pinentry can ask, gpg has 15 seconds.
  local limit=() probe said
  [ -t 0 ] || limit=(timeout 15)
  probe=$(mktemp)
  said=$(printf 'Can %s sign?\n' "$GZPEEK_GPG_KEY" | ${limit[@]+"${limit[@]}"} env GNUPGHOME="$GNUPGHOME" gpg --batch --yes \
    --faked-system-time "$openpgp_date!" --local-user "$GZPEEK_GPG_KEY" --detach-sign --output "$probe" 2>&1) || true
  if [ ! -s "$probe" ]; then
    rm -f "$probe"
    said=$(grep -m 1 'failed' <<<"$said" || echo "gpg gave no signature")
    signing_fail $what "it signs nothing here (${said#gpg: }): its passphrase is held by no gpg-agent, which RELEASING.md says how to give it"
  fi
  rm -f "$probe"
  echo "release: SHA256SUMS and the apt repository will be signed by $GZPEEK_GPG_KEY"
  signing_say_dated "$openpgp_date" "the OpenPGP signatures are dated at the key's making"
}

# signing_apt_signed: a key signs it, or the signed release that this build rebuilds
# holds its signatures.
signing_apt_signed() {
  [ -n "${GZPEEK_GPG_KEY:-}" ] && return 0
  [ -n "${GZPEEK_SIGNATURES_FROM:-}" ] && [ -d "$GZPEEK_SIGNATURES_FROM/apt" ]
}

# signing_gpg ARG...: gpg with the GnuPG home of the settings, which the environment
# no longer carries (signing_unexport).
signing_gpg() {
  GNUPGHOME=$GNUPGHOME gpg "$@"
}

# openpgp_sign FILE OUT GPG_OPTION...: with the clock frozen at openpgp_date (the !),
# so that the signature's time stamp, and with it its bytes, are the same each run.
openpgp_sign() {
  local file=$1 out=$2 said
  shift 2
  # A script of its own (apt-repository.sh) has not settled the key.
  [ -n "$openpgp_date" ] || openpgp_key_date
  said=$(signing_gpg --batch --no-tty --quiet --yes --faked-system-time "$openpgp_date!" --local-user "$GZPEEK_GPG_KEY" \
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
