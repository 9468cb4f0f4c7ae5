#!/usr/bin/env bash
# The release's apt repository as a Debian user takes it, in a bare root of each
# Debian release named (default: bullseye bookworm trixie), served over HTTP on
# 127.0.0.1. In each root, the README's steps: the key in /etc/apt/keyrings/ and its
# deb822 source, the address set to the server's; apt-get update --error-on=any; apt-get
# install gzpeek, whose gzpeek then prints the example's line. Then, served in its
# place, each refused with a non-zero status and apt's message: the repository signed
# by another key (OTHER), with its Packages changed after signing, and unsigned. Then
# LATER, a later release's repository, arrives with apt-get upgrade. Last the README's
# removal leaves neither gzpeek nor its source. Once gzpeek's source has been read,
# apt only warns of a repository it refuses, unless --error-on=any makes it an error.
#
#   apt_test.sh REPOSITORY LATER OTHER [RELEASE...]
#
# REPOSITORY holds the key as apt reads it, gzpeek-release-key.gpg, in its parent
# folder, as a release's dist/ does. Needs root; without it, says so in one line and
# exits 77 (skipped).
set -eu -o pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
. "$top/scripts/lib/roots.sh"
. "$here/lib/data-line.sh"
. "$here/lib/at-once.sh"
fail() {
  echo "apt: $*" >&2
  exit 1
}
[ $# -ge 3 ] || fail "usage: apt_test.sh REPOSITORY LATER OTHER [RELEASE...]"
repository=$(cd "$1" && pwd)
later=$(cd "$2" && pwd)
other=$(cd "$3" && pwd)
shift 3
releases=("$@")
[ ${#releases[@]} -gt 0 ] || releases=(bullseye bookworm trixie)
if [ "$EUID" -ne 0 ]; then
  echo "apt: skipped: a root to install into needs root"
  exit 77
fi
keyring=$repository/../gzpeek-release-key.gpg
[ -s "$keyring" ] || fail "no gzpeek-release-key.gpg beside $repository"

# The README's source and key path, with the server's address for the placeholder.
stanza=$(sed -n '/^ *Types: deb$/,/^ *Signed-By: /s/^ *//p' "$top/README.md")
key_path=$(sed -n 's/^Signed-By: //p' <<<"$stanza")
if [ -z "$key_path" ] || ! grep -q '^URIs: ' <<<"$stanza"; then
  fail "README.md has no deb822 source for gzpeek"
fi

work=$(mktemp -d)
server=
cleanup() {
  [ -z "$server" ] || kill "$server" 2>/dev/null || true
  local root
  for root in "$work"/root-*; do leave_root "$root"; done
  rm -rf "$work"
}
trap cleanup EXIT

# What is served: the variants, each a folder of its own, made from the three given.
variants=$work/variants
mkdir -p "$variants"
cp -R "$repository" "$variants/good"
cp -R "$other" "$variants/other-key"
cp -R "$later" "$variants/later"
# One byte of a package's description in every index and its by-hash copies, after
# Release took their digests.
cp -R "$repository" "$variants/changed"
changed=0
find "$variants/changed/dists" -path '*/binary-*' -type f -print0 >"$work/indexes"
while IFS= read -r -d '' index; do
  compressor=none
  if gzip -t "$index" 2>/dev/null; then compressor=gzip; elif xz -t "$index" 2>/dev/null; then compressor=xz; fi
  if [ "$compressor" = none ]; then
    sed -i '0,/^Description: /s/^Description: ./Description: X/' "$index"
  else
    "$compressor" -dc "$index" | sed '0,/^Description: /s/^Description: ./Description: X/' | "$compressor" -9 >"$index.new"
    mv "$index.new" "$index"
  fi
  changed=$((changed + 1))
done <"$work/indexes"
[ "$changed" -gt 0 ] || fail "the repository has no Packages index to change"
cp -R "$repository" "$variants/unsigned"
rm -f "$variants/unsigned"/dists/*/InRelease "$variants/unsigned"/dists/*/Release.gpg
for variant in other-key later; do
  signed=$(find "$variants/$variant/dists" -name InRelease -size +0)
  [ -n "$signed" ] || fail "the $variant repository has no InRelease"
done

# One server for every root: http://127.0.0.1:PORT/RELEASE/ is the link to the variant
# that root is served now.
served=$work/served
mkdir "$served"
# The log is there before the server opens it, so that the wait below can read it.
: >"$work/server.log"
python3 -u -m http.server --bind 127.0.0.1 --directory "$served" 0 >>"$work/server.log" 2>&1 &
server=$!
port=
for _ in $(seq 50); do
  port=$(sed -n 's/^Serving HTTP on 127\.0\.0\.1 port \([0-9]*\).*/\1/p' "$work/server.log")
  [ -z "$port" ] || break
  sleep 0.1
done
[ -n "$port" ] || { cat "$work/server.log"; fail "the HTTP server did not start"; }

# serve RELEASE VARIANT: the root of RELEASE is served VARIANT from now on, every file
# newer than anything served before: apt asks If-Modified-Since, and a copy as old as
# what it has would be "not modified".
serve() {
  local copy=$work/serve-$1-$2-$SECONDS$RANDOM now
  cp -R "$variants/$2" "$copy"
  now=$(date +%s)
  find "$copy" -exec touch -d "@$((now + serial_of[$1] * 60))" {} +
  serial_of[$1]=$((serial_of[$1] + 1))
  ln -sfn "$copy" "$served/$1"
}
declare -A serial_of

# one_release RELEASE: every step in a fresh copy of RELEASE's bare root.
one_release() {
  local release=$1 root=$work/root-$1 log=$work/$1.log status
  # shellcheck disable=SC2310 # copy_bare_root: each of its steps has its own failure path
  copy_bare_root "$release" "$root" || return 1
  serial_of[$release]=1
  # Only gzpeek's source: the root's own would be read too, and the test is gzpeek's.
  rm -f "$root/etc/apt/sources.list" "$root"/etc/apt/sources.list.d/*
  install -d -m 0755 "$root$(dirname "$key_path")"
  install -m 0644 "$keyring" "$root$key_path"
  awk -v uri="http://127.0.0.1:$port/$release/" '/^URIs: / { $0 = "URIs: " uri } 1' <<<"$stanza" \
    >"$root/etc/apt/sources.list.d/gzpeek.sources"
  # apt_get COMMAND...: in the root, its output in the log; the status is apt's.
  apt_get() {
    echo "-- apt-get $*" >>"$log"
    # shellcheck disable=SC2310 # in_root returns the command's status
    in_root "$root" apt-get -y "$@" >"$work/$release.out" 2>&1 || { status=$?; cat "$work/$release.out" >>"$log"; return "$status"; }
    cat "$work/$release.out" >>"$log"
  }
  # shellcheck disable=SC2016 # dpkg-query's own field syntax
  version_of() { in_root "$root" dpkg-query -W -f '${Version}' "$1"; }
  candidate_of() { in_root "$root" apt-cache policy "$1" | sed -n 's/^ *Candidate: //p'; }
  said() {
    grep -E '^(E|W): ' "$work/$release.out" | head -n 2 | tr '\n' ' '
  }

  serve "$release" good
  # shellcheck disable=SC2310 # apt_get returns apt's status, checked here
  apt_get update --error-on=any || { tail -n 20 "$log"; fail "$release: apt-get update of the release's repository failed"; }
  # Silent, too: no warning or notice of a missing architecture, key or field.
  ! grep -E '^(W|N): ' "$work/$release.out" || fail "$release: apt-get update of the release's repository is not silent"
  local before
  before=$(candidate_of gzpeek)
  # The .debs are built against Debian 12's glibc: in an older root, apt must decline
  # them for that reason alone, and the rest is what apt can show without them.
  local needed has installed=1
  needed=$(in_root "$root" apt-cache show gzpeek | sed -n 's/^Depends: .*libc6 (>= \([^)]*\)).*/\1/p' | head -n 1)
  # shellcheck disable=SC2016 # dpkg-query's own field syntax
  has=$(in_root "$root" dpkg-query -W -f '${Version}' libc6)
  if [ -n "$needed" ] && dpkg --compare-versions "$has" lt "$needed"; then
    installed=0
    # shellcheck disable=SC2310 # apt_get returns apt's status, checked here
    ! apt_get install gzpeek || fail "$release: apt installed a gzpeek that needs glibc $needed, which the root lacks"
    grep -q "Depends: libc6 (>= $needed)" "$work/$release.out" ||
      { cat "$work/$release.out"; fail "$release: apt declined gzpeek, but not for its glibc"; }
    echo "apt: $release: apt declines gzpeek, which needs glibc $needed (Debian 12 and later), where the root has $has"
  else
    # shellcheck disable=SC2310 # apt_get returns apt's status, checked here
    apt_get install gzpeek || { tail -n 20 "$log"; fail "$release: apt-get install gzpeek failed"; }
    mkdir -p "$root/example"
    cp "$top/examples/input.txt.gz" "$root/example/"
    # shellcheck disable=SC2310 # in_root returns the command's status
    in_root "$root" sh -c 'cd /example && gzpeek' >"$work/$release.line" ||
      fail "$release: the installed gzpeek failed"
    # shellcheck disable=SC2310 # data_line is one && chain
    data_line "$top/examples/input.txt" | cmp -s - "$work/$release.line" ||
      fail "$release: the installed gzpeek showed: $(<"$work/$release.line")"
    local shown_version
    shown_version=$(version_of gzpeek)
    echo "apt: $release: the repository installs gzpeek $shown_version, which prints the example's line"
  fi

  local refused pattern
  for refused in "other-key:signed by another key:NO_PUBKEY|[Mm]issing key|not signed|public key is not available" \
    "unsigned:unsigned:not signed|no longer signed|does not have a Release file" \
    "changed:with Packages changed after signing:Hash Sum mismatch|unexpected size|Hashes of expected file"; do
    IFS=: read -r variant what pattern <<<"$refused"
    # apt fetches no Packages whose digests it has already: the changed one is read
    # as a user meets it who has not read gzpeek's source before.
    [ "$variant" != changed ] || rm -f "$root"/var/lib/apt/lists/127.0.0.1[:_]*
    serve "$release" "$variant"
    status=0
    # shellcheck disable=SC2310 # apt_get returns apt's status, checked here
    apt_get update --error-on=any || status=$?
    [ "$status" -ne 0 ] || fail "$release: apt took the repository $what"
    grep -qE "$pattern" "$work/$release.out" || { cat "$work/$release.out"; fail "$release: apt refused the repository $what without saying why"; }
    local why
    why=$(said)
    echo "apt: $release: the repository $what is refused (status $status): $why"
  done

  serve "$release" later
  local after
  # shellcheck disable=SC2310 # apt_get returns apt's status, checked here
  apt_get update --error-on=any || { tail -n 20 "$log"; fail "$release: apt-get update of the later release failed"; }
  after=$(candidate_of gzpeek)
  if [ "$installed" -eq 1 ]; then
    # shellcheck disable=SC2310 # apt_get returns apt's status, checked here
    apt_get upgrade || { tail -n 20 "$log"; fail "$release: apt-get upgrade failed"; }
    after=$(version_of gzpeek)
  fi
  [ "$before" != "$after" ] || fail "$release: the later release did not arrive (still $before)"
  if [ "$installed" -eq 1 ]; then
    echo "apt: $release: the later release arrives with apt-get upgrade: $before, then $after"
  else
    echo "apt: $release: the later release is what apt offers then: $before, then $after"
  fi

  # The README's removal: the package, then its source and key.
  # shellcheck disable=SC2310 # apt_get returns apt's status, checked here
  [ "$installed" -eq 0 ] || apt_get remove gzpeek || fail "$release: apt-get remove gzpeek failed"
  rm "$root/etc/apt/sources.list.d/gzpeek.sources" "$root$key_path"
  # shellcheck disable=SC2310 # apt_get returns apt's status, checked here
  apt_get update --error-on=any || fail "$release: apt-get update after the removal failed"
  [ ! -e "$root/usr/bin/gzpeek" ] || fail "$release: removing gzpeek left /usr/bin/gzpeek"
  # shellcheck disable=SC2310 # in_root returns the command's status
  ! in_root "$root" apt-cache show gzpeek >/dev/null 2>&1 || fail "$release: apt still knows gzpeek after its source is removed"
  echo "apt: $release: removed, with its source: apt knows gzpeek no more"
  leave_root "$root"
  rm -rf "$root"
}

# A command of its own: set -e reaches every step in every root; a root that fails is named.
at_once one_release "${releases[@]}"
echo "apt: the repository installs, refuses what it must, and upgrades in Debian ${releases[*]}"
