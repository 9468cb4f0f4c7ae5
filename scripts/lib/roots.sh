# shellcheck shell=bash
# Sourced by scripts/source-builds.sh and checks/apt_test.sh: minimal roots of Debian
# releases, made with debootstrap from the archive this machine's apt uses, and kept
# between runs in /var/cache/gzpeek/roots (GZPEEK_ROOTS_CACHE), where
# packaging/release-root.sh keeps the release root too. Needs root.
#
#   roots_cache
#     Prints the cache folder, made if missing.
#   bare_root RELEASE
#     Prints the path of RELEASE's bare root: debootstrap's minbase with the release's
#     -updates and -security suites, upgraded, and gpgv; made once, and anew when the
#     archive changes. Callers copy it (copy_bare_root) rather than change it.
#   copy_bare_root RELEASE DIR
#     DIR, a copy of the bare root, made while no other run changes it.
#   in_root ROOT COMMAND...
#     Runs COMMAND in ROOT with /proc mounted, a clean environment but for the leg's
#     share of the cores (CMAKE_BUILD_PARALLEL_LEVEL, CTEST_PARALLEL_LEVEL), and an
#     address space of at most 3 GiB, as in a builder's root.
#   leave_root ROOT
#     Unmounts ROOT's /proc, so that a copy of ROOT never copies the machine's.
#   root_key ROOT
#     Prints the key ROOT was made for (its .gzpeek-key), or none.
#   apt_in_root DIR RELEASE COMMAND...
#     An apt-get COMMAND in the root DIR of RELEASE, its output in DIR's log; if it
#     fails, shows the log's end and says so.

. "$(dirname "${BASH_SOURCE[0]}")/deps.sh"

roots_cache() {
  local cache=${GZPEEK_ROOTS_CACHE:-/var/cache/gzpeek/roots}
  mkdir -p "$cache" && echo "$cache"
}

in_root() {
  local root=$1
  shift
  mountpoint -q "$root/proc" || mount -t proc proc "$root/proc" || return 1
  local share=()
  [ -z "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ] || share+=("CMAKE_BUILD_PARALLEL_LEVEL=$CMAKE_BUILD_PARALLEL_LEVEL")
  [ -z "${CTEST_PARALLEL_LEVEL:-}" ] || share+=("CTEST_PARALLEL_LEVEL=$CTEST_PARALLEL_LEVEL")
  prlimit --as=3221225472 chroot "$root" /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin \
    HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive ${share[@]+"${share[@]}"} "$@"
}

leave_root() {
  umount "$1/proc" 2>/dev/null || true
}

apt_in_root() {
  local dir=$1 release=$2
  shift 2
  local log=${dir%.new}.log status=0
  # shellcheck disable=SC2310 # its status is kept: the root is left either way
  in_root "$dir" apt-get -y "$@" >>"$log" 2>&1 || status=$?
  leave_root "$dir"
  [ "$status" -eq 0 ] || { tail -n 20 "$log" >&2; echo "gzpeek: apt-get $1 in the $release root failed" >&2; return 1; }
}

# The root is made under the release's bare.lock and in a .new folder, moved into
# place only when whole: a run killed halfway leaves nothing that looks made.
root_key() {
  cat "$1/.gzpeek-key" 2>/dev/null || echo none
}

bare_root() {
  local release=$1 cache dir key
  # Each step has its own failure path: callers take the path from $(...), where set
  # -e does not reach.
  # shellcheck disable=SC2310 # roots_cache: one && chain
  cache=$(roots_cache) || return 1
  dir=$cache/$release/bare
  mkdir -p "$cache/$release" || return 1
  debian_archives
  key=$(printf '%s\n' "$release" "$archive" "$security" | sha256sum | cut -c1-16) || return 1
  (
    flock 8 || exit 1
    local made
    # shellcheck disable=SC2310 # root_key: one command and its fallback
    made=$(root_key "$dir")
    if [ "$made" != "$key" ]; then
      echo "gzpeek: making the bare $release root (debootstrap, then apt)" >&2
      rm -rf "$dir" "$dir.new"
      # gpgv named: Debian 13's debootstrap takes sqv for apt's verifier, which Debian 11's
      # and 12's apt cannot use.
      debootstrap --variant=minbase --include=gpgv "$release" "$dir.new" "$archive" >"$dir.log" 2>&1 ||
        { tail -n 20 "$dir.log" >&2; echo "gzpeek: debootstrap of $release failed" >&2; exit 1; }
      printf 'deb %s %s main\n' "$archive" "$release" "$archive" "$release-updates" "$security" "$release-security" \
        >"$dir.new/etc/apt/sources.list" || exit 1
      # shellcheck disable=SC2310 # apt_in_root says what failed and returns it
      apt_in_root "$dir.new" "$release" update &&
        apt_in_root "$dir.new" "$release" dist-upgrade &&
        apt_in_root "$dir.new" "$release" clean || exit 1
      echo "$key" >"$dir.new/.gzpeek-key" && mv "$dir.new" "$dir" || exit 1
    fi
  ) 8>"$cache/$release/bare.lock" || return 1
  echo "$dir"
}

copy_bare_root() {
  local release=$1 to=$2 from cache
  # shellcheck disable=SC2310 # each of bare_root's steps has its own failure path
  from=$(bare_root "$release") || return 1
  # shellcheck disable=SC2310 # roots_cache: one && chain
  cache=$(roots_cache) || return 1
  rm -rf "$to" || return 1
  # -x: nothing mounted in it, should a mount be left.
  (flock 8 && cp -ax "$from" "$to") 8>"$cache/$release/bare.lock"
}
