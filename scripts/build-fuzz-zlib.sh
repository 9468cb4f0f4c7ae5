#!/usr/bin/env bash
# Builds the zlib that the fuzzers link (preset fuzz) into build/fuzz-zlib/install:
# Debian's source of the zlib installed here, compiled with clang, libFuzzer's coverage
# instrumentation, ASan and UBSan, so that libFuzzer sees into inflate and the
# sanitizers check it. Every other build links Debian's own zlib.
#
#   scripts/build-fuzz-zlib.sh
#
# The source comes through apt with a configuration of this script's own (deb-src
# entries for the machine's Debian suites, lists under build/), so the machine's apt
# sources are not touched; dpkg-source checks it against its .dsc.
set -eu -o pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh

require_purposes fuzz
out=$PWD/build/fuzz-zlib
own_architecture=$(dpkg --print-architecture)
version=$(dpkg-query -W -f='${source:Version}' "zlib1g-dev:$own_architecture")
[ -f "$out/install/.built-$version" ] && exit 0

rm -rf "$out"
mkdir -p "$out/apt/sources.list.d" "$out/apt/lists/partial" "$out/apt/cache" "$out/source"
# The same archives and suites as the machine's deb entries, for sources.
{
  sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list 2>/dev/null || true
} >"$out/apt/sources.list.d/source.list"
for list in /etc/apt/sources.list.d/*.sources; do
  [ -f "$list" ] || continue
  sed 's/^Types: deb$/Types: deb-src/' "$list" >"$out/apt/sources.list.d/$(basename "$list")"
done
apt_options=(-o "Dir::Etc::SourceList=$out/apt/sources.list.d/source.list"
  -o "Dir::Etc::SourceParts=$out/apt/sources.list.d" -o "Dir::State::Lists=$out/apt/lists"
  -o "Dir::Cache=$out/apt/cache" -o "APT::Sandbox::User=root" -qq)
apt-get "${apt_options[@]}" update
# The installed version's source, or else the newest one served of the same upstream
# release (an archive may serve a security update's binaries without its source).
served=$(apt-cache "${apt_options[@]}" showsrc zlib | sed -n 's/^Version: //p' | sort -urV)
mapfile -t candidates <<<"$(printf '%s\n' "$version"; grep -F "${version%-*}-" <<<"$served" || true)"
fetched=
for candidate in "${candidates[@]}"; do
  if (cd "$out/source" &&
    apt-get "${apt_options[@]}" source --download-only "zlib=$candidate" >/dev/null 2>&1); then
    fetched=$candidate
    break
  fi
  rm -f "$out"/source/*
done
[ -n "$fetched" ] || { echo "gzpeek: no source of zlib $version can be fetched" >&2; exit 1; }
[ "$fetched" = "$version" ] || echo "fuzz zlib: the source of $version is not served; using $fetched"
dsc=$(ls "$out"/source/*.dsc)
# apt has checked the .dsc against the archive's signed index; dpkg-source checks the
# files against the .dsc (the uploader's own signature needs a keyring not installed here).
dpkg-source -x "$dsc" "$out/source/zlib" >"$out/unpack.log" 2>&1 ||
  { cat "$out/unpack.log" >&2; exit 1; }

# The instrumentation of the fuzzers themselves, and a static library only.
flags="-O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all"
cores=$(nproc)
(cd "$out/source/zlib" && CC=clang CFLAGS="$flags" ./configure --static --prefix="$out/install" &&
  make -j "$cores" libz.a && make install) >"$out/build.log" 2>&1 ||
  { tail -n 30 "$out/build.log"; echo "gzpeek: building zlib for the fuzzers failed" >&2; exit 1; }
touch "$out/install/.built-$version"
echo "fuzz zlib: $(basename "$dsc" .dsc) built with $flags"
