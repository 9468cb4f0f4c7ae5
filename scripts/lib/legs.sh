# shellcheck shell=bash
# Sourced by scripts/leg.sh and scripts/test.sh: the legs of the test command, one
# definition each, so that a leg run alone is the leg the test command runs.
#
#   legs
#     Every leg's name, longest first, in the order the test command starts them, so
#     that the last to end starts early. Each is also the purpose in
#     scripts/lib/packages.txt whose packages it needs.
#   leg_alone NAME
#     True for a leg that runs with nothing beside it: the 4 GiB case, so that no
#     other leg takes the memory it measures.
#   leg_title NAME
#     Prints one line: what the leg builds and proves.
#   leg_run NAME
#     Runs the leg in the current folder, its packages installed; fails if it fails.
#     A leg with more to say than that it passed writes one line to the file that
#     GZPEEK_LEG_RESULT names, where set. What it skips goes to the record that
#     GZPEEK_SKIPS names (checks/lib/skips.sh).
#   leg_skips_judge NAME RECORD [TABLE]
#     Fails, naming each, if RECORD holds a skip that TABLE
#     (scripts/lib/expected-skips.txt) does not expect of the leg; otherwise says how
#     many it skipped, and which cases passed only on their rerun (the record that
#     GZPEEK_RERUNS names, where set), in one line that also ends the line of
#     GZPEEK_LEG_RESULT.
#   expected_skips_table [TABLE]
#     Prints TABLE as the legs read it: a line that names {emulated} stands for each
#     machine of machines.txt whose programs run under an emulator here, and one that
#     names {emulated-tarball} for each such machine's tarball.

. "$(dirname "${BASH_SOURCE[0]}")/machines.sh"
. "$(dirname "${BASH_SOURCE[0]}")/../../checks/lib/skips.sh"

# The machine of a leg linux-ARCH or linux-ARCH-asan.
leg_machine() {
  local machine=${1#linux-}
  echo "${machine%-asan}"
}

# Each other machine of machines.txt has its legs (machine_legs): the emulated ones
# (longer) start after dist, those that run natively near the end.
# A table without either kind gives no leg of it, not an empty name.
port_legs_emulated=() port_legs_native=()
port_legs_listed=$(machine_legs --emulated)
[ -z "$port_legs_listed" ] || mapfile -t port_legs_emulated <<<"$port_legs_listed"
port_legs_listed=$(machine_legs --native)
[ -z "$port_legs_listed" ] || mapfile -t port_legs_native <<<"$port_legs_listed"
port_legs=("${port_legs_emulated[@]}" "${port_legs_native[@]}")
# shellcheck disable=SC2034 # read by the scripts that source this file
legs=(release source-builds windows64 windows lint fuzz dist "${port_legs_emulated[@]}"
  native asan "${port_legs_native[@]}" large-memory)

leg_alone() {
  [ "$1" = large-memory ]
}

leg_title() {
  case "$1" in
  lint) echo "static analysis (clang-tidy, shellcheck, flake8) at zero findings" ;;
  native) echo "native suite (Debug, warnings as errors) and the quick start" ;;
  dist) echo "the .deb's build (Debian's hardening flags), its end-to-end cases again under valgrind, the .deb linted" ;;
  asan) echo "AddressSanitizer and UndefinedBehaviorSanitizer build" ;;
  release) echo "two signed releases compared (one key on a token), reprotest's rebuild without keys, a time-stamped release, RELEASING's key recipes signing a release a day after its commit, its rebuild from a snapshot of the archive, the signatures, the record for rebuilders and the apt repository checked (Debian 11, 12, 13 roots), the Linux tarballs tried, a packager's builds, the package checks on planted packages, under en_US.UTF-8" ;;
  fuzz) echo "short fuzzing runs, 60 s per target, without a finding" ;;
  linux-*)
    [[ " ${port_legs[*]} " == *" $1 "* ]] || return 1
    local machine emulator title
    machine=$(leg_machine "$1")
    emulator=$(machine_fact "$machine" emulator)
    title=$(machine_fact "$machine" title)
    if [[ $1 == *-asan ]]; then
      echo "$title Linux build with AddressSanitizer and UndefinedBehaviorSanitizer, run natively"
    elif [ -n "$emulator" ]; then
      echo "$title Linux build, tests under $emulator"
    else
      echo "$title Linux build, run natively"
    fi
    ;;
  windows) echo "32-bit Windows build (MinGW-w64), tests under Wine" ;;
  windows64) echo "64-bit Windows build (MinGW-w64), tests under Wine's 64-bit side" ;;
  large-memory) echo "the case that fills 4 GiB, with nothing beside it" ;;
  source-builds) echo "the README's build from source in Debian 11 and 13 roots, with GCC and Clang" ;;
  *) return 1 ;;
  esac
}

# A UTF-8 locale whose collation is not byte order, made in build/ if the system lacks
# it: the release leg runs under it, so that no list there depends on C order.
utf8_locale() {
  local dir=$PWD/build/locale
  if [ ! -d "$dir/en_US.UTF-8" ]; then
    mkdir -p "$dir" && localedef -i en_US -f UTF-8 "$dir/en_US.UTF-8" || return 1
  fi
  local order
  order=$(printf '%s\n' b B a A | LOCPATH=$dir LC_ALL=en_US.UTF-8 sort | tr -d '\n')
  [ "$order" = aAbB ] || { echo "gzpeek: en_US.UTF-8 in $dir sorts as $order" >&2; return 1; }
  echo "$dir"
}

# by_preset CONFIGURE_PRESET [TEST_PRESET]: configures afresh, builds and tests by
# presets, as the preset's workflow would, but with the leg's share of the cores: a
# workflow takes no -j, and a preset's fixed "jobs" would win over
# CTEST_PARALLEL_LEVEL. Afresh: a build folder configured by an older checkout (another
# toolchain file, say) must not decide what the leg builds.
by_preset() {
  # shellcheck disable=SC2310 # leg_ctest: each of its steps has its own failure path
  cmake --fresh --preset "$1" &&
    cmake --build --preset "$1" -j "${CMAKE_BUILD_PARALLEL_LEVEL:?}" &&
    leg_ctest --preset "${2:-$1}" -j "${CTEST_PARALLEL_LEVEL:?}"
}

# leg_ctest CTEST_ARGUMENT...: ctest, its output shown, then its skips and the cases
# that passed only on their rerun recorded.
leg_ctest() {
  local log status=0
  log=$(mktemp) || return 1
  # shellcheck disable=SC2310 # ctest_skips, ctest_reruns: each step has its own failure path
  { ctest "$@" 2>&1 | tee "$log" && ctest_skips "" "$log" && ctest_reruns "" "$log"; } || status=$?
  rm -f "$log"
  return "$status"
}

# expected_skip LEG WHAT TABLE: true where a line of TABLE expects WHAT of LEG.
expected_skip() {
  local leg_pattern what_pattern why
  while read -r leg_pattern what_pattern why; do
    case "$leg_pattern" in '' | '#'*) continue ;; esac
    # Unquoted on the right: the table's fields are patterns.
    # shellcheck disable=SC2053
    if [[ $1 == $leg_pattern && $2 == $what_pattern && -n $why ]]; then return 0; fi
  done <"$3"
  return 1
}

# How a machine runs is a fact of its row: a skip that follows from it is one line.
expected_skips_table() {
  local table=${1:-$(dirname "${BASH_SOURCE[0]}")/expected-skips.txt} rows emulated tarballs
  [ -r "$table" ] || { echo "gzpeek: cannot read $table" >&2; return 1; }
  # shellcheck disable=SC2310 # machine_rows: one command
  rows=$(machine_rows) || return 1
  emulated=$(awk -F'\t' '$8 != "-" { print $1 }' <<<"$rows")
  tarballs=$(awk -F'\t' '$8 != "-" && $4 != "-" { print $4 }' <<<"$rows")
  awk -v emulated="$emulated" -v tarballs="$tarballs" '
    function each(word, list,   names, n, i, line) {
      n = split(list, names, "\n")
      for (i = 1; i <= n; i++) { line = $0; gsub(word, names[i], line); print line }
    }
    /\{emulated-tarball\}/ { each("\\{emulated-tarball\\}", tarballs); next }
    /\{emulated\}/ { each("\\{emulated\\}", emulated); next }
    { print }' "$table"
}

leg_skips_judge() {
  local leg=$1 record=$2 table=${3:-$(dirname "${BASH_SOURCE[0]}")/expected-skips.txt} what why
  local count=0 unexpected=0 expanded
  expanded=$(mktemp) || return 1
  # shellcheck disable=SC2310 # expected_skips_table: each of its steps has its own failure path
  expected_skips_table "$table" >"$expanded" || { rm -f "$expanded"; return 1; }
  while IFS=$'\t' read -r what why; do
    count=$((count + 1))
    # shellcheck disable=SC2310 # expected_skip: a predicate, called as one
    if ! expected_skip "$leg" "$what" "$expanded"; then
      echo "gzpeek: leg $leg skipped $what, which ${table##*/} does not expect of it: $why" >&2
      unexpected=$((unexpected + 1))
    fi
  done <"$record"
  rm -f "$expanded"
  if [ "$unexpected" -ne 0 ]; then
    echo "gzpeek: leg $leg: $unexpected of its $count skips are not expected: it fails" >&2
    return 1
  fi
  local said="$count skipped, as ${table##*/} expects" reruns=''
  if [ -s "${GZPEEK_RERUNS:-}" ]; then reruns=$(LC_ALL=C sort -u "$GZPEEK_RERUNS" | paste -sd ' '); fi
  if [ -n "$reruns" ]; then
    local rerun_count
    rerun_count=$(wc -w <<<"$reruns")
    said="$said; $rerun_count passed only on their rerun: $reruns"
  fi
  echo "== $leg: $said"
  if [ -n "${GZPEEK_LEG_RESULT:-}" ]; then
    local before=
    if [ -s "$GZPEEK_LEG_RESULT" ]; then before="$(head -n 1 "$GZPEEK_LEG_RESULT"); "; fi
    echo "$before$said" >"$GZPEEK_LEG_RESULT"
  fi
}

# The Wine prefix's server of a Windows leg is waited for however the leg ends, so
# that nothing is left running.
windows_leg() {
  local status=0
  # shellcheck disable=SC2310 # by_preset: one && chain
  by_preset "$1" || status=$?
  WINEPREFIX="$PWD/build/$1/wine-prefix" wineserver -w 2>/dev/null || true
  return "$status"
}

leg_run() {
  case "$1" in
  lint) scripts/lint.sh ;;
  native)
    # shellcheck disable=SC2310 # by_preset: one && chain
    by_preset dev && leg_ctest --preset dev-builds-afresh -j "$CTEST_PARALLEL_LEVEL" &&
      scripts/run-example.sh
    ;;
  dist | asan) by_preset "$1" ;;
  large-memory) by_preset dev dev-large-memory ;;
  release)
    local locale_dir
    # shellcheck disable=SC2310 # utf8_locale: each of its steps has its own failure path
    locale_dir=$(utf8_locale) &&
      LOCPATH=$locale_dir LC_ALL=en_US.UTF-8 checks/release_test.sh
    ;;
  fuzz) scripts/fuzz.sh 60 ;;
  source-builds) scripts/source-builds.sh ;;
  windows | windows64) windows_leg "$1" ;;
  linux-*)
    [[ " ${port_legs[*]} " == *" $1 "* ]] || return 1
    local machine zlib preset=linux
    machine=$(leg_machine "$1")
    [[ $1 == *-asan ]] && preset=linux-asan
    zlib=$(machine_fact "$machine" zlib)
    if [ "$zlib" = unpacked ]; then
      scripts/unpack-zlib.sh "$machine" || return 1
    fi
    # Presets linux and linux-asan build for the machine that GZPEEK_MACHINE names, in
    # build/linux-ARCH and build/linux-ARCH-asan.
    GZPEEK_MACHINE=$machine by_preset "$preset"
    ;;
  *) return 1 ;;  # leg.sh names the legs to whoever asks for another
  esac
}
