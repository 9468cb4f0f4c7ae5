#!/usr/bin/env bash
# The one place a release is built, whatever Debian the host runs: a Debian 12
# (bookworm) root, made by mmdebstrap from the archive that this machine's apt uses,
# as sbuild makes its build roots. It holds the packages of purpose release-root
# (scripts/lib/packages.txt), for this machine and each shipped machine of
# machines.txt, and the glibc-source package of its libc6-dev, fetched by apt, which
# checks it against the archive's signed index; the .debs it installed stay in its
# apt cache, with the index files it read, so that its archive can be laid out again.
# Made afresh whenever the archive moves (an InRelease file of bookworm,
# bookworm-updates or bookworm-security changes) or the recipe does, so that one state
# of the archive gives one root, and kept in the roots cache (scripts/lib/roots.sh)
# until then. A root made from other archives (a rebuilder's, from snapshots) is kept
# beside it: only a root of the same archives takes another's place.
#
# Each suite comes from the address that this machine's apt takes it from, or the
# Debian archive or security archive apt names where it has no such suite; or from the
# file that GZPEEK_RELEASE_SOURCES names: one line a suite, as apt's one-line form
# gives it (deb [OPTIONS] URL SUITE main), its options passed on to the root, such as
# check-valid-until=no for a snapshot of the archive. Every wait on the archive is
# bounded: fetching its state by GZPEEK_ARCHIVE_TIMEOUT seconds in all (30), and each
# of apt's connections, here and in the root, gives up after as long without a word.
#
#   packaging/release-root.sh
#     Makes the root if the archive's state has none yet, then prints its path. Making
#     one needs root.
#
# Sourced by packaging/release.sh:
#   release_root
#     The same. A release holds ROOT.lock (flock, shared) while it builds in ROOT, so
#     that a newer root's making leaves ROOT in place. Making it takes root; anyone
#     else gets the root of the current state, or, where the archive cannot be
#     reached or does not answer in time, the newest root of the recipe, said in one
#     line on standard error that names the archive's address; with no root at all,
#     it says how to make one.
#   in_release_root ROOT FOLDER... -- COMMAND...
#     Runs COMMAND in the current folder inside ROOT (bubblewrap): ROOT read-only,
#     without network, its own /tmp, and only the current folder and the FOLDERs
#     writable. The caller's user, umask, environment (PATH and TMPDIR aside), CPUs
#     and personality pass through.

release_root_suite=bookworm
. "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib/roots.sh"

# The suites of the root, each with its archive, one "deb [OPTIONS] URL SUITE main" a
# line. Asked of apt once: apt-get indextargets takes seconds where apt has many lists.
release_root_sources_said=
release_root_sources() {
  if [ -z "$release_root_sources_said" ] && [ -n "${GZPEEK_RELEASE_SOURCES:-}" ]; then
    [ -r "$GZPEEK_RELEASE_SOURCES" ] ||
      { echo "gzpeek: GZPEEK_RELEASE_SOURCES names $GZPEEK_RELEASE_SOURCES, which is no readable file" >&2; return 1; }
    local suite line
    for suite in "$release_root_suite" "$release_root_suite-updates" "$release_root_suite-security"; do
      line=$(awk -v suite="$suite" '$1 == "deb" && $(NF - 1) == suite && $NF == "main" { print; exit }' \
        "$GZPEEK_RELEASE_SOURCES")
      [ -n "$line" ] ||
        { echo "gzpeek: $GZPEEK_RELEASE_SOURCES has no line deb [OPTIONS] URL $suite main" >&2; return 1; }
      release_root_sources_said+=$line$'\n'
    done
  elif [ -z "$release_root_sources_said" ]; then
    debian_archives
    local targets suite url
    # shellcheck disable=SC2016 # $(REPO_URI) is apt's own field syntax
    targets=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Created-By: Packages' | sort -u)
    for suite in "$release_root_suite" "$release_root_suite-updates" "$release_root_suite-security"; do
      url=$(awk -v suite="$suite" '$2 == suite { print $1; exit }' <<<"$targets")
      if [ -z "$url" ]; then
        url=$archive
        [[ $suite != *-security ]] || url=$security
      fi
      release_root_sources_said+="deb ${url%/} $suite main"$'\n'
    done
  fi
  printf '%s' "$release_root_sources_said"
}

# release_root_suites: each suite's "URL SUITE", as release_root_sources gives them.
release_root_suites() {
  local sources
  # shellcheck disable=SC2310 # release_root_sources: each of its steps has its own failure path
  sources=$(release_root_sources) || return 1
  awk '{ url = $(NF - 2); sub(/\/$/, "", url); print url, $(NF - 1) }' <<<"$sources"
}

# What the root is made of, apart from the archive's state: changing any of it makes
# another root.
release_root_recipe() {
  local own shipped architectures packages
  own=$(dpkg --print-architecture) && shipped=$(machines --shipped) || return 1
  architectures=$(printf '%s\n' "$own" "$shipped" | awk '!seen[$0]++' | paste -sd ,)
  # shellcheck disable=SC2310 # packages_for: each of its steps has its own failure path
  packages=$(packages_for release-root) || return 1
  # Format 2: the root keeps every .deb it installed.
  printf 'format 2\narchitectures %s\npackages %s\n' "$architectures" "${packages//$'\n'/ }"
  release_root_sources
}

# How long the archive has: for its state, in all; for each connection's silence.
release_root_timeout() {
  local seconds=${GZPEEK_ARCHIVE_TIMEOUT:-30}
  [[ $seconds =~ ^[1-9][0-9]*$ ]] || { echo "gzpeek: GZPEEK_ARCHIVE_TIMEOUT is $seconds, no number of seconds" >&2; return 1; }
  echo "$seconds"
}

# The archive's state now: each suite's InRelease, as apt fetches it, through apt's
# own configuration (its proxy, say), within release_root_timeout in all. Prints one
# digest a suite; where the archive cannot be reached or does not answer in time,
# prints instead "unreached URL WHY" for the suite's archive, and fails.
release_root_archive_state() {
  local suites fetched url suite seconds deadline left status
  # shellcheck disable=SC2310 # each has its own failure path
  suites=$(release_root_suites) && seconds=$(release_root_timeout) && fetched=$(mktemp -d) || return 1
  deadline=$((SECONDS + seconds))
  while read -r url suite; do
    left=$((deadline - SECONDS))
    [ "$left" -ge 1 ] || left=1
    status=0
    timeout --kill-after=2 "$left" /usr/lib/apt/apt-helper -o "Acquire::http::Timeout=$seconds" \
      -o "Acquire::https::Timeout=$seconds" -o Acquire::Retries=0 \
      download-file "$url/dists/$suite/InRelease" "$fetched/$suite" >"$fetched/log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
      local why
      if [ "$status" -eq 124 ] || [ "$status" -eq 137 ] || grep -qiE 'timed out|timeout' "$fetched/log"; then
        why="did not answer within $seconds s (GZPEEK_ARCHIVE_TIMEOUT)"
      else
        why=$(grep -m 1 -E '^(E|Err|W):' "$fetched/log") || why="apt-helper ended with status $status"
        why="cannot be reached (${why#E: })"
      fi
      echo "unreached $url $why"
      rm -rf "$fetched"
      return 1
    fi
    sha256sum <"$fetched/$suite" | cut -d' ' -f1
  done <<<"$suites"
  rm -rf "$fetched"
}

# The state a root was made from: its own lists' InRelease files, in the same order.
release_root_own_state() {
  local root=$1 suites url suite files
  # shellcheck disable=SC2310 # release_root_suites: one command, its status returned
  suites=$(release_root_suites) || return 1
  while read -r url suite; do
    files=("$root"/var/lib/apt/lists/*_dists_"${suite}"_InRelease)
    if [ "${#files[@]}" -ne 1 ] || [ ! -f "${files[0]}" ]; then
      echo "gzpeek: $root has no InRelease of $suite" >&2
      return 1
    fi
    sha256sum <"${files[0]}" | cut -d' ' -f1
  done <<<"$suites"
}

release_root_key() {
  printf '%s\n' "$1" "$2" | sha256sum | cut -c1-16
}

# release_root_make DIR RECIPE: the root of RECIPE (release_root_recipe's), in DIR.new
# and moved to DIR once whole.
release_root_make() {
  local dir=$1 recipe=$2 architectures packages listed line sources=() log=$1.log seconds
  # shellcheck disable=SC2310 # each has its own failure path
  listed=$(release_root_sources) && seconds=$(release_root_timeout) || return 1
  architectures=$(sed -n 's/^architectures //p' <<<"$recipe")
  packages=$(sed -n 's/^packages //p' <<<"$recipe")
  while read -r line; do sources+=("$line"); done <<<"$listed"
  echo "gzpeek: making the Debian 12 root that releases are built in (mmdebstrap; a minute or two, once for each state of the archive)" >&2
  rm -rf "$dir.new"
  # The lists and the .debs stay: they record the state the root was made from, and
  # lay its archive out again. glibc-source goes into glibc-source.sh's cache in the
  # root, at the version of the root's libc6-dev. apt gives up on a connection that
  # stays silent for release_root_timeout, and goes on with one that is slow but moves.
  # shellcheck disable=SC2016 # the hook's $1 and $v are its own shell's
  mmdebstrap --mode=root --variant=apt --architectures="$architectures" \
    --keyring=/usr/share/keyrings/debian-archive-keyring.gpg \
    --aptopt='APT::Install-Recommends "false"' --dpkgopt=force-unsafe-io \
    --aptopt="Acquire::http::Timeout \"$seconds\"" --aptopt="Acquire::https::Timeout \"$seconds\"" \
    --include="${packages// /,}" --skip=cleanup/apt/lists,cleanup/apt/cache,essential/unlink \
    --customize-hook='v=$(chroot "$1" dpkg-query -W -f="\${Version}" libc6-dev:'"${architectures%%,*}"') &&
      d=/var/cache/gzpeek/glibc-source/$v && mkdir -p "$1$d" &&
      chroot "$1" sh -c "cd $d && apt-get download -q glibc-source=$v" && chmod -R a+rX "$1/var/cache/gzpeek"' \
    "$release_root_suite" "$dir.new" "${sources[@]}" >"$log" 2>&1 ||
    { tail -n 20 "$log" >&2; echo "gzpeek: mmdebstrap could not make the release root (above; all of it: $log)" >&2; return 1; }
  mv "$dir.new" "$dir"
}

release_root() {
  local cache recipe state key roots
  release_root_sources >/dev/null
  # shellcheck disable=SC2310 # each has its own failure path
  cache=$(roots_cache) && recipe=$(release_root_recipe) || return 1
  roots=$cache/$release_root_suite/release
  mkdir -p "$roots" 2>/dev/null || true
  # shellcheck disable=SC2310 # no archive: the newest root of the recipe, said so
  if ! state=$(release_root_archive_state); then
    local unreached
    unreached=$(sed -n 's/^unreached //p' <<<"$state")
    [ -n "$unreached" ] || return 1
    local newest='' candidate
    for candidate in "$roots"/*/.gzpeek-recipe; do
      [ -f "$candidate" ] || continue
      [ "$(<"$candidate")" = "$recipe" ] || continue
      if [ -z "$newest" ] || [ "$candidate" -nt "$newest" ]; then newest=$candidate; fi
    done
    [ -n "$newest" ] || { echo "gzpeek: the archive at $unreached, and no release root is made from it yet" >&2; return 1; }
    local made_on
    made_on=$(date -u -r "$newest" '+%Y-%m-%d %H:%M UTC')
    echo "gzpeek: the archive at $unreached, so whether it moved is not known: building in the root made from it on $made_on" >&2
    echo "${newest%/.gzpeek-recipe}"
    return 0
  fi
  key=$(release_root_key "$recipe" "$state")
  if [ -f "$roots/$key/.gzpeek-recipe" ]; then
    echo "$roots/$key"
    return 0
  fi
  if [ "$EUID" -ne 0 ]; then
    echo "gzpeek: no release root is made for the archive's current state; run, as root: packaging/release-root.sh" >&2
    return 1
  fi
  (
    flock 8 || exit 1
    if [ ! -f "$roots/$key/.gzpeek-recipe" ]; then
      # shellcheck disable=SC2310 # each step of these has its own failure path
      release_root_make "$roots/$key" "$recipe" || exit 1
      # The archive may have moved while mmdebstrap read it: the root is named by the
      # state it was made from.
      # shellcheck disable=SC2310 # each step of these has its own failure path
      made=$(release_root_own_state "$roots/$key") || exit 1
      made_key=$(release_root_key "$recipe" "$made")
      if [ "$made_key" != "$key" ]; then
        rm -rf "${roots:?}/$made_key" && mv "$roots/$key" "$roots/$made_key" || exit 1
        key=$made_key
      fi
      touch "$roots/$key.lock" && echo "$recipe" >"$roots/$key/.gzpeek-recipe" || exit 1
      # Older roots of the same archives go, and those of the first format, which
      # named none (one made from other archives, a rebuilder's from snapshots, stays),
      # but for one that a release is building in (release.sh holds its lock, shared,
      # while it runs).
      # shellcheck disable=SC2310 # release_root_sources: each of its steps has its own failure path
      ours=$(release_root_sources) || exit 1
      for old in "$roots"/*.lock; do
        [ "$old" != "$roots/$key.lock" ] || continue
        if [ -f "${old%.lock}/.gzpeek-recipe" ] && ! grep -qx 'format 1' "${old%.lock}/.gzpeek-recipe"; then
          theirs=$(grep '^deb ' "${old%.lock}/.gzpeek-recipe") || theirs=
          [ "$theirs" = "${ours%$'\n'}" ] || continue
        fi
        # shellcheck disable=SC2094 # the lock is only held, never read; removed once held
        (flock -n 9 && rm -rf "${old%.lock}" "${old%.lock}.log" "$old") 9<"$old" || true
      done
    fi
    echo "$roots/$key"
  ) 8>"$roots.lock"
}

# release_root_tree ROOT DIR FOLDER...: adds to release_root_options the bwrap options
# that lay ROOT's DIR (/ to begin with) out read-only, but for the FOLDERs, bound where
# they are: a part of the root on the way to a FOLDER is laid out entry by entry, so
# that bwrap can make the FOLDER's place in it.
release_root_options=()
release_root_tree() {
  local root=$1 dir=$2 entry name folder inside target
  shift 2
  for entry in "$root${dir%/}"/* "$root${dir%/}"/.[!.]*; do
    [ -e "$entry" ] || [ -L "$entry" ] || continue
    name=${dir%/}/${entry##*/}
    inside=()
    for folder in "$@"; do
      case "$folder/" in "$name"/*) inside+=("$folder") ;; esac
    done
    if [ -L "$entry" ]; then
      target=$(readlink "$entry") || return 1
      release_root_options+=(--symlink "$target" "$name")
    elif [ "${#inside[@]}" -eq 0 ] || [ ! -d "$entry" ]; then
      release_root_options+=(--ro-bind "$entry" "$name")
    else
      release_root_options+=(--dir "$name")
      # shellcheck disable=SC2310 # its one failure, readlink's, returns at once
      release_root_tree "$root" "$name" "${inside[@]}" || return 1
    fi
  done
}

in_release_root() {
  local root=$1 folders=("$PWD")
  shift
  while [ "$#" -gt 0 ] && [ "$1" != -- ]; do
    folders+=("$1")
    shift
  done
  shift
  release_root_options=()
  # shellcheck disable=SC2310 # its one failure, readlink's, returns at once
  release_root_tree "$root" / "${folders[@]}" /tmp || return 1
  local binds=() folder
  for folder in "${folders[@]}"; do binds+=(--bind "$folder" "$folder"); done
  bwrap "${release_root_options[@]}" --dev /dev --proc /proc --tmpfs /tmp --unshare-net --unshare-ipc \
    --die-with-parent "${binds[@]}" --chdir "$PWD" --setenv PATH /usr/local/bin:/usr/bin:/bin \
    --unsetenv TMPDIR -- "$@"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -eu -o pipefail
  release_root
fi
