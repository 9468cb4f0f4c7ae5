# shellcheck shell=bash
# Sourced by packaging/release.sh: the release's OpenPGP signature over SHA256SUMS, made
# with the publisher's key. The key stays in the publisher's GnuPG home: the release
# holds the signature and the public key, never the secret.
#
#   signing_settle
#     Reads GZPEEK_GPG_KEY, the fingerprint of a key in the GnuPG home that GNUPGHOME
#     names. Without it, says in one line that the release is unsigned. With it, stops
#     with one line where the key cannot sign at SOURCE_DATE_EPOCH: GNUPGHOME unset, no
#     such secret key, none of its keys for signing, a key made after that time, or
#     one expired by then. Every time stamp of a release is SOURCE_DATE_EPOCH, the
#     signature's too, so the key must be valid then.
#   signing_sign DIST
#     With a key: DIST/SHA256SUMS.sig, a detached binary signature of DIST/SHA256SUMS,
#     made at SOURCE_DATE_EPOCH so that two releases sign alike, and
#     DIST/gzpeek-release-key.gpg, the public key as a binary keyring, which gpgv,
#     sqv and apt's Signed-By all read. Without a key, nothing.

signing_fail() {
  echo "release: GZPEEK_GPG_KEY cannot sign: $*" >&2
  exit 1
}

signing_settle() {
  if [ -z "${GZPEEK_GPG_KEY:-}" ]; then
    echo "release: unsigned: GZPEEK_GPG_KEY is not set, so SHA256SUMS gets no signature"
    return 0
  fi
  [ -n "${GNUPGHOME:-}" ] || signing_fail "GNUPGHOME does not name the GnuPG home that holds it"
  [ -d "$GNUPGHOME" ] || signing_fail "GNUPGHOME is $GNUPGHOME, which is no folder"
  local listing
  listing=$(gpg --batch --with-colons --fixed-list-mode --list-secret-keys -- "$GZPEEK_GPG_KEY" 2>/dev/null) ||
    signing_fail "no secret key $GZPEEK_GPG_KEY in $GNUPGHOME"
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
    }' <<<"$listing") || signing_fail "$why"
  echo "release: SHA256SUMS will be signed by $GZPEEK_GPG_KEY"
}

signing_sign() {
  local dist=$1
  [ -n "${GZPEEK_GPG_KEY:-}" ] || return 0
  # The clock frozen at SOURCE_DATE_EPOCH (the !): the signature's time stamp, and so
  # its bytes, are the same on every run.
  local said
  said=$(gpg --batch --no-tty --quiet --faked-system-time "$SOURCE_DATE_EPOCH!" --local-user "$GZPEEK_GPG_KEY" \
    --digest-algo SHA512 --detach-sign --output "$dist/SHA256SUMS.sig" -- "$dist/SHA256SUMS" 2>&1) ||
    { echo "$said" >&2; signing_fail "gpg could not sign SHA256SUMS (above)"; }
  # The public key alone, without third-party signatures: what users compare with the
  # published fingerprint.
  gpg --batch --export --export-options export-minimal -- "$GZPEEK_GPG_KEY" >"$dist/gzpeek-release-key.gpg"
  [ -s "$dist/gzpeek-release-key.gpg" ] || signing_fail "gpg exported no public key"
}
